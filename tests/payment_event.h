#pragma once

#include "check.pb.h"

#include <QtGlobal>

#include <string>

namespace paymenttest {

// The front-end's payment event; the input comes from the keyboard.
inline mirel::EvAddPayment payment(mirel::Check::Payment::Type type, int code = 0, qint64 sum = 0,
                                   const std::string &input = std::string())
{
    mirel::EvAddPayment event;
    event.mutable_type()->set_type(type);
    event.mutable_type()->set_code(code);
    event.set_sum(sum);
    event.set_input(input);
    event.set_source(mirel::KEYBOARD);
    return event;
}

} // namespace paymenttest
