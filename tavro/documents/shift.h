/*
 * A plain value: a default shift is closed, with id 0 and no open time; the two-argument
 * constructor makes an opened shift.
 */
#pragma once

#include <QDateTime>

// A cashier's shift as the session holds it.
class Shift
{
public:
    Shift() = default;
    Shift(int id, const QDateTime &openTime) : m_id(id), m_openTime(openTime), m_opened(true) {}

    int getId() const { return m_id; }
    bool isOpened() const { return m_opened; }
    void setOpened(bool opened) { m_opened = opened; }
    QDateTime getOpenTime() const { return m_openTime; }

private:
    int m_id = 0;
    QDateTime m_openTime;
    bool m_opened = false;
};
