#pragma once

#include <QString>

// A discount campaign chosen for a sale document, a plain value.
class SelectedCampaign
{
public:
    SelectedCampaign() = default;
    SelectedCampaign(int id, const QString &name) : m_id(id), m_name(name) {}

    int getId() const { return m_id; }
    QString getName() const { return m_name; }

private:
    int m_id = 0;
    QString m_name;
};
