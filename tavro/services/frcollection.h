#pragma once

#include <QObject>

/*
 * The checkout's fiscal registers. The stand-in has none to print on; it
 * only answers whether a receipt may be closed without printing it (true
 * unless a test says otherwise).
 */
class FRCollection : public QObject
{
    Q_OBJECT
public:
    explicit FRCollection(QObject *parent = nullptr) : QObject(parent) {}

    bool isCloseWithoutPrintSupported() const { return m_closeWithoutPrint; }
    void setCloseWithoutPrintSupported(bool on) { m_closeWithoutPrint = on; }

private:
    bool m_closeWithoutPrint = true;
};
