#pragma once

// The shop of the reliability tests and the memory check: two piece goods,
// one that asks its quantity, and cash.
#include "check.pb.h"

#include <string>

namespace reliability {

inline const char kShop[] = R"ini(
[Tavro.goods.1001]
name = Хлеб белый
barcodes = 4600000000011
price = 45.50

[Tavro.goods.1002]
name = Сыр
barcodes = 4600000000028
price = 300

[Tavro.goods.1003]
name = Яйца куриные
barcodes = 4600000000035
price = 12.30
askQuantity = true

[Tavro.tenders]
default = 1

[Tavro.tenders.1]
name = Наличные
type = 1
)ini";

inline const char kBread[] = "4600000000011";
inline const char kCheese[] = "4600000000028";
inline const char kEggs[] = "4600000000035";

// A scan of `code`.
inline mirel::EvAddItem item(const std::string &code)
{
    mirel::EvAddItem event;
    event.set_input(code);
    event.set_source(mirel::SCANNER);
    return event;
}

} // namespace reliability
