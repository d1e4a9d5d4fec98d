#pragma once

#include "tr.h"

#include <QMetaType>
#include <QString>

/*
 * The parameters of the core's text and card entries (dialog events 80, 83
 * and 84), a value carried in the event argument "params".
 */
struct InputTextParams
{
    // Indexes into `flags`.
    enum Flag { NotEmpty = 1, ForCustomer = 3 };

    InputTextParams() = default;
    InputTextParams(const tr::Tr &title, const tr::Tr &text) : title(title), text(text) {}

    tr::Tr title;
    tr::Tr text;
    // A regular expression that the entry must match; empty: any.
    QString pattern;
    bool flag = false;
    QString initialText;
    // An input mask for card numbers.
    QString mask;
    // Asked as an entry of a code rather than of a line of text.
    bool inputRequest = false;
    // Where the entry may come from (EInput::Source flags).
    int sourceMask = 255;
    bool flags[8] = {false, true, false, true, false, false, false, true};
    tr::Tr okButton{QStringLiteral("inputTextFormOkBtn"), QStringLiteral("ОК")};
    tr::Tr cancelButton{QStringLiteral("inputTextFormCancelBtn"), QStringLiteral("Отмена")};
    int numbers[2] = {10, 0};
    bool lastFlags[2] = {false, false};
    QString extraText;

    bool isNotEmpty() const { return flags[NotEmpty]; }
    bool isForCustomer() const { return flags[ForCustomer]; }
};

Q_DECLARE_METATYPE(InputTextParams)
