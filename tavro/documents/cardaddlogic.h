#pragma once

#include "documentcardrecord.h"

#include <QSharedPointer>

// The core's logic of loyalty cards on a document; reached through
// MockFactory<CardAddLogic>.
class CardAddLogic
{
public:
    virtual ~CardAddLogic() = default;

    // Has the card's loyalty system verify `card` of the current document;
    // throws DocumentException with the system's text when it refuses. The
    // further arguments choose the way of asking (the bridge's checks pass
    // 0, 1 and 0.0).
    virtual void verifyCard(const QSharedPointer<DocumentCardRecord> &card, int mode, int source, double amount);
};
