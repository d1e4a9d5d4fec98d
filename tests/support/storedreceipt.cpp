/*
 * Gtest assertion helpers that load the unclosed receipt kept on disk, inside the launcher's host
 * root, and compare it with a front-end's check message. Amounts stored as doubles are turned into
 * whole hundredths before they are compared with the check's integer sums.
 */
#include "storedreceipt.h"

#include "launcherprocess.h"

#include <abstractdocument.h>
#include <uncloseddocumentlogic.h>

#include <QFileInfo>

#include <cmath>

namespace testsupport {

namespace {

// Rounds to the nearest hundredth instead of truncating, so 12.3 held as 12.29999… gives 1230, not
// 1229.
qint64 hundredths(double amount)
{
    return std::llround(amount * 100);
}

QSharedPointer<AbstractDocument> storedReceipt(const LauncherProcess &launcher, bool *kept)
{
    QSharedPointer<AbstractDocument> document;
    // Both the existence test and the load run within withHostRoot, so storePath() is resolved in
    // the launcher's host tree. *kept tells whether the file was there even when loading it fails.
    launcher.withHostRoot([&] {
        *kept = QFileInfo::exists(UnclosedDocumentLogic::storePath());
        document = UnclosedDocumentLogic::load();
    });
    return document;
}

} // namespace

::testing::AssertionResult storedReceiptLoads(const LauncherProcess &launcher)
{
    bool kept = false;
    // Success when a document loaded or when no file is kept at all; failure only for a file that
    // exists but does not load.
    if (storedReceipt(launcher, &kept) || !kept)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the stored receipt does not load";
}

::testing::AssertionResult mirrorsStoredReceipt(const mirel::Check &check, const LauncherProcess &launcher)
{
    bool kept = false;
    const QSharedPointer<AbstractDocument> document = storedReceipt(launcher, &kept);
    // A missing or closed receipt matches only a check with no positions and no payments.
    if (!document || !document->isOpen()) {
        if (check.positions_size() == 0 && check.payments_size() == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no receipt is stored, the front-end shows "
                                             << check.positions_size() << " positions";
    }
    const auto items = document->getGoodsItems();
    if (check.positions_size() != items.size())
        return ::testing::AssertionFailure() << check.positions_size() << " positions shown, " << items.size()
                                             << " stored";
    for (int i = 0; i < items.size(); ++i) {
        const auto &shown = check.positions(i);
        const TGoodsItem &item = *items[i];
        if (shown.id() != item.getPosnum() || shown.name() != item.getName().toStdString()
            || shown.sum() != hundredths(item.getSumb()))
            return ::testing::AssertionFailure()
                << "position " << i << " shown as " << shown.id() << " " << shown.name() << " " << shown.sum()
                << ", stored as " << item.getPosnum() << " " << item.getName().toStdString() << " "
                << hundredths(item.getSumb());
    }
    const auto payments = document->getMoneyItems();
    if (check.payments_size() != payments.size())
        return ::testing::AssertionFailure() << check.payments_size() << " payments shown, " << payments.size()
                                             << " stored";
    for (int i = 0; i < payments.size(); ++i) {
        if (check.payments(i).sum() != hundredths(payments[i]->getAmount()))
            return ::testing::AssertionFailure() << "payment " << i << " shown as " << check.payments(i).sum()
                                                 << ", stored as " << hundredths(payments[i]->getAmount());
    }
    // The shown total and the shown paid sum both include the bonus sum. For example, a stored
    // total of 100.00 with 20.00 paid in bonus must be shown as 12000.
    if (check.total() != hundredths(document->getTotal() + document->getBonusSum())
        || check.paid() != hundredths(document->getPaidSum() + document->getBonusSum()))
        return ::testing::AssertionFailure() << "total/paid shown as " << check.total() << "/" << check.paid()
                                             << ", stored as " << hundredths(document->getTotal()) << "/"
                                             << hundredths(document->getPaidSum());
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
