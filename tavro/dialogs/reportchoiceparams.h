#pragma once

#include "tr.h"

#include <QMetaType>
#include <QString>

// The parameters of the core's choice of a report's date (dialog event
// 201), a value carried in the event argument "params".
class ReportChoiceParams
{
public:
    ReportChoiceParams() = default;
    ReportChoiceParams(const tr::Tr &title, const QString &reportName) : m_title(title), m_reportName(reportName) {}

    tr::Tr getTitle() const { return m_title; }
    // The report whose dates the store lists.
    QString getReportName() const { return m_reportName; }

private:
    tr::Tr m_title;
    QString m_reportName;
};

Q_DECLARE_METATYPE(ReportChoiceParams)
