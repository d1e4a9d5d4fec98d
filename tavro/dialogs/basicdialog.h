#pragma once

#include "tr.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

namespace EInput {
// Where an entry came from; flags, so that masks can combine them.
enum Source : int { NONE = 0, KEYBOARD = 1, SCANNER = 2, MSR = 4 };
// The kind of data an entry holds; flags as well.
enum Type : int { UNSPECIFIED = 0, TEXT = 1, BINARY = 2 };
using DataType = int;
} // namespace EInput

namespace EScanResult {
// How a barcode or marking-code scan ended.
enum Value : int {
    NONE = 0,         // no code: the scan was cancelled
    ACCEPTED = 1,     // a code that passed the scan's checks
    WITHOUT_MARK = 2, // the customer went on without a marking code
    REJECTED = 3,     // a code that failed the scan's checks
};
} // namespace EScanResult

namespace core {

class BasicDialog
{
public:
    /*
     * The outcome of one dialog of the core, as the answer action that ended
     * it carried it.
     */
    class Result
    {
    public:
        Result() = default;
        Result(const QString &data, EInput::DataType type) : m_data(data), m_type(type) {}

        QVariant getData() const { return m_data; }
        void setData(const QVariant &data) { m_data = data; }
        EInput::DataType getType() const { return m_type; }
        void setType(EInput::DataType type) { m_type = type; }
        EInput::Source getSource() const { return m_source; }
        void setSource(EInput::Source source) { m_source = source; }
        QString getRawData() const { return m_rawData; }
        void setRawData(const QString &raw) { m_rawData = raw; }
        // How a scan ended (EScanResult); NONE for other dialogs.
        int getScanResult() const { return m_scanResult; }
        void setScanResult(int result) { m_scanResult = result; }

        // No answer (an invalid "data") or one marked as cancelled.
        bool canceled() const { return m_canceled || !m_data.isValid(); }
        void setCanceled() { m_canceled = true; }

        bool isDispatchEvent() const { return m_dispatchEvent; }
        void setDispatchEvent(bool on) { m_dispatchEvent = on; }
        // Hands the core the text that explains why the dialog's answer was
        // refused (a quantity out of range, for instance); the stand-in keeps it.
        void dispatchEvent(const tr::Tr &text) { m_dispatchedText = text; }
        tr::Tr getDispatchedText() const { return m_dispatchedText; }

    private:
        QVariant m_data;
        EInput::DataType m_type = 0;
        EInput::Source m_source = EInput::NONE;
        QString m_rawData;
        bool m_canceled = false;
        bool m_dispatchEvent = false;
        tr::Tr m_dispatchedText;
        int m_scanResult = EScanResult::NONE;
    };
};

} // namespace core

Q_DECLARE_METATYPE(core::BasicDialog::Result)
