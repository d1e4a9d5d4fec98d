#pragma once

// The core's layer over the loyalty systems.
class LoyaltySystemLayer
{
public:
    // Asks the loyalty systems again for the cards and discounts of the
    // current document (after it was restored).
    void restoreCards() { ++m_restores; }
    int restores() const { return m_restores; }

    static void setOfferAddCards(bool on) { s_offerAddCards = on; }
    static bool offerAddCards() { return s_offerAddCards; }

private:
    static inline bool s_offerAddCards = true;
    int m_restores = 0;
};
