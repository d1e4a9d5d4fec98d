#pragma once

#include "tr.h"

#include <QMetaType>
#include <QString>

#include <array>

/*
 * The parameters of the core's text and card entries (dialog events 80, 83
 * and 84, argument "params"), in the core's order with its defaults.
 */
struct InputTextParams
{
    InputTextParams() = default;
    InputTextParams(const tr::Tr &title, const tr::Tr &text) : title(title), text(text) {}

    tr::Tr title;
    tr::Tr text;
    QString pattern; // the regular expression an entry must match
    bool flag = false;
    QString initialText;
    QString mask;
    bool inputRequest = false; // ask with an InputRequest rather than a TextInputRequest
    int sourceMask = 255;      // EInput::Source flags
    // The second is the not-empty flag, the fourth the for-customer flag.
    std::array<bool, 8> flags = {false, true, false, true, false, false, false, true};
    tr::Tr okButton = tr::Tr(QStringLiteral("inputTextFormOkBtn"), QStringLiteral("ОК"));
    tr::Tr cancelButton = tr::Tr(QStringLiteral("inputTextFormCancelBtn"), QStringLiteral("Отмена"));
    std::array<int, 2> numbers = {10, 0};
    std::array<bool, 2> lastFlags = {false, false};
    QString lastText;
};

Q_DECLARE_METATYPE(InputTextParams)
