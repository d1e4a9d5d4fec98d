#pragma once

#include "abstractdocument.h"
#include "selectedcampaign.h"

#include <QList>

/*
 * A sale receipt (document type 1): besides the common document data, the
 * discount campaigns chosen for it and whether its loyalty cards still need
 * verifying before payment.
 */
class SaleDocument : public AbstractDocument
{
    Q_OBJECT
public:
    explicit SaleDocument(QObject *parent = nullptr);

    bool isVerifyCardsNeed() const { return m_verifyCardsNeed; }
    void setVerifyCardsNeed(bool need) { m_verifyCardsNeed = need; }

    QList<SelectedCampaign> getSelectedCampaigns() const { return m_selectedCampaigns; }
    void setSelectedCampaigns(const QList<SelectedCampaign> &campaigns) { m_selectedCampaigns = campaigns; }

    // The number of deferred operations of the receipt that are still to be
    // applied before payment, and their application; the stand-in counts
    // them and records what it was asked to apply.
    int getDeferredCount() const { return m_deferredCount; }
    void setDeferredCount(int count) { m_deferredCount = count; }
    void applyDeferred(int count) { m_appliedDeferred += count; m_deferredCount = 0; }
    int appliedDeferred() const { return m_appliedDeferred; }

private:
    bool m_verifyCardsNeed = false;
    QList<SelectedCampaign> m_selectedCampaigns;
    int m_deferredCount = 0;
    int m_appliedDeferred = 0;
};
