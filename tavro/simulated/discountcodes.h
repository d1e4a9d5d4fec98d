#pragma once

#include <QString>

#include <optional>

class AbstractDocument;

/*
 * The simulated checkout's discount codes, read from the host
 * configuration at every look-up: a group "Tavro.discount.<code>" with
 * "id" (the campaign's number), "name" (the campaign's name) and "percent"
 * (the discount on the position the code is scanned for).
 */
namespace DiscountCodes {

struct Campaign
{
    int id = 0;
    QString name;
    double percent = 0;
};

std::optional<Campaign> find(const QString &code);

} // namespace DiscountCodes

// Position sums and the document's totals of the simulated checkout: a
// position's sum is its price times its quantity, less its discount, in
// hundredths; the document's total and discount add up its positions'.
namespace SimulatedSums {
double positionSum(double price, double quantity, double discount);
void recalculate(AbstractDocument &document);
} // namespace SimulatedSums
