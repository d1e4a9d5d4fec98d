#pragma once

#include <QSharedPointer>

class AbstractDocument;

// The core's layer over the loyalty systems.
class LoyaltySystemLayer
{
public:
    // Asks the loyalty systems again for the cards and discounts of the
    // current document (after it was restored).
    void restoreCards() { ++m_restores; }
    int restores() const { return m_restores; }

    // Works the document's discounts and sums out again after a change of
    // its positions (a price chosen, for instance).
    void recalculate(const QSharedPointer<AbstractDocument> &document);
    int recalculations() const { return m_recalculations; }

    static void setOfferAddCards(bool on) { s_offerAddCards = on; }
    static bool offerAddCards() { return s_offerAddCards; }

private:
    static inline bool s_offerAddCards = true;
    int m_restores = 0;
    int m_recalculations = 0;
};
