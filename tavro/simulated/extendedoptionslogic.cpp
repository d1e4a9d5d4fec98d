// The simulated discount codes: a code's campaign joins the sale and its
// percentage comes off the current position.
#include "extendedoptionslogic.h"

#include "discountcodes.h"
#include "saledocument.h"
#include "session.h"
#include "singleton.h"

#include <cmath>

// Returns false and changes nothing when the option is not a known code or the session holds no
// sale with a current position. Otherwise the campaign is added to the sale's selected campaigns.
bool ExtendedOptionsLogic::apply(const QString &option)
{
    const std::optional<DiscountCodes::Campaign> campaign = DiscountCodes::find(option);
    const auto sale = Singleton<Session>::getInstance()->getDocument().dynamicCast<SaleDocument>();
    const QSharedPointer<TGoodsItem> position = sale ? sale->getCurrentPosition() : nullptr;
    if (!campaign || !position)
        return false;

    QList<SelectedCampaign> campaigns = sale->getSelectedCampaigns();
    campaigns.append(SelectedCampaign(campaign->id, campaign->name));
    sale->setSelectedCampaigns(campaigns);

    // The percentage applies to the position's sum before any discount, so codes stack on that
    // full sum. Example: 89.90 at 10 percent gives 899 hundredths, a discount of 8.99 added to any
    // earlier one.
    const double full = position->getSumb() + position->getDiscountAbsolute();
    const double discount = std::round(full * campaign->percent) / 100;
    position->setDiscountAbsolute(position->getDiscountAbsolute() + discount);
    position->setSumb(SimulatedSums::positionSum(position->getPrice(), position->getQuantity(),
                                                 position->getDiscountAbsolute()));
    SimulatedSums::recalculate(*sale);
    return true;
}
