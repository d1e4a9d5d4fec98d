#pragma once

#include <QMetaType>

namespace EContext {

// The core's work contexts. Any number is a valid code.
enum Code : int {
    NONE = 0,
    STARTUP = 3,
    MAIN_MENU = 4,
    PREPARE = 5,
    FORMING = 6,
    PAYMENT = 7,
    CLOSE = 8,
    DOCUMENT_OPEN = 9,
};

// What an action handler or trigger tells the queue: Fail stops the action
// (it ends unsuccessful), Done ends it successfully without running it,
// anything else lets it go on.
enum Result : int {
    Fail = 0,
    Done = 1,
    Continue = 2,
};

} // namespace EContext

Q_DECLARE_METATYPE(EContext::Code)
