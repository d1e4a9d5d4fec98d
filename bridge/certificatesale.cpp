// Gift certificate sale: the front-end's event, the core's sale action and
// its error events. Owns no member state.
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <singleton.h>

#include "misc.pb.h"

namespace {

const int kSellCertificate = 26;

} // namespace

// The pending flag lets the answer go exactly once: either explicitly after exec, or from
// runSaleEvent's completion when the run ends before reaching that call.
void DravoMirel::evSaleCertificate(const mirel::Event &)
{
    mirel::SaleCertificateRequest request;
    request.set_result(mirel::OK);
    // The answer goes before the receipt is mirrored.
    bool pending = true;
    const auto answer = [&](const EvResult *failure) {
        if (!pending)
            return;
        pending = false;
        if (failure)
            failure->copyTo(request);
        api->saleCertificate(request);
    };
    runSaleEvent(
        [&] {
            const Finally handler = setEventHandler([this, &request](const Event &e) {
                const int code = e.getEventCode();
                // Only events 24, 60 and 66 are taken over and turned into an ERROR answer.
                // Returning false leaves every other event to its usual handling.
                if (code != 24 && code != 60 && code != 66)
                    return false;
                const bool forCustomer = e.value(QStringLiteral("forCustomer")).toBool();
                request.set_result(mirel::ERROR);
                request.set_forcustomer(forCustomer);
                request.set_error(trd(e.value(QStringLiteral("text")), forCustomer).toStdString());
                return true;
            });

            const bool ok = Singleton<ActionQueueController>::getInstance()->exec(control::Action(kSellCertificate));
            // A refused exec without one of those events becomes CANCELED, and an ERROR set by the
            // handler is kept.
            if (!ok && request.result() == mirel::OK)
                request.set_result(mirel::CANCELED);
            answer(nullptr);
            // The receipt is mirrored only after a successful sale.
            if (request.result() == mirel::OK)
                updateCheck();
        },
        false, answer);
}
