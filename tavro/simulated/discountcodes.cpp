/*
 * Looks up discount code campaigns in the configuration and keeps the simulated sale's money sums
 * in hundredths. find() accepts only codes made of letters, digits, underscores and hyphens, so a
 * code cannot point into another configuration group. recalculate() rebuilds a document's totals
 * from its positions' stored sums and discounts.
 */
#include "discountcodes.h"

#include "abstractdocument.h"
#include "config.h"
#include "singleton.h"

#include <QRegularExpression>

#include <cmath>

namespace DiscountCodes {

std::optional<Campaign> find(const QString &code)
{
    static const QRegularExpression plainCode(QStringLiteral("^[0-9A-Za-z_-]+$"));
    if (!plainCode.match(code).hasMatch())
        return std::nullopt;
    const Config *config = Singleton<Config>::getInstance();
    const QString group = QStringLiteral("Tavro.discount.") + code;
    // A group without "percent" counts as no campaign; the name falls back to the code itself.
    if (!config->contains(group + QStringLiteral(":percent")))
        return std::nullopt;
    Campaign campaign;
    campaign.id = config->getInt(group + QStringLiteral(":id"));
    campaign.name = config->getString(group + QStringLiteral(":name"), code);
    campaign.percent = config->getDouble(group + QStringLiteral(":percent"));
    return campaign;
}

} // namespace DiscountCodes

namespace SimulatedSums {

namespace {
double hundredths(double amount)
{
    return std::round(amount * 100) / 100;
}
} // namespace

double positionSum(double price, double quantity, double discount)
{
    // Only the gross is rounded: price 33.33 at quantity 3 gives 99.99, and a discount of 5 leaves
    // 94.99.
    return hundredths(price * quantity) - discount;
}

void recalculate(AbstractDocument &document)
{
    double total = 0;
    double discount = 0;
    for (const QSharedPointer<TGoodsItem> &item : document.getGoodsItems()) {
        total += item->getSumb();
        discount += item->getDiscountAbsolute();
    }
    document.setTotal(hundredths(total));
    document.setDiscount(hundredths(discount));
}

} // namespace SimulatedSums
