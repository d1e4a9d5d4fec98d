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

private:
    bool m_verifyCardsNeed = false;
    QList<SelectedCampaign> m_selectedCampaigns;
};
