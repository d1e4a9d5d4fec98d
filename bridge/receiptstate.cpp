// The receipt between forming and payment: subtotal with its print question
// and the customer's address, back to forming, and cancelling. Owns no
// member state.
#include "dravomirel.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <config.h>
#include <contextmanager.h>
#include <dialog.h>
#include <documentlogic.h>
#include <frcollection.h>
#include <mockfactory.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>

namespace {

const int kSubtotal = 126;
const int kBackToForming = 149;
const int kCancel = 124;
const int kCustomerAddress = 189;
const int kPrintMode = 200;

const EContext::Code kForming = EContext::Code(6);
const EContext::Code kPayment = EContext::Code(7);
const EContext::Code kClosing = EContext::Code(8);
const EContext::Code kReturn = EContext::Code(18);

bool exec(const control::Action &action)
{
    return Singleton<ActionQueueController>::getInstance()->exec(action);
}

// A failed action that no event has explained is a cancellation.
template <typename Request>
void failUnexplained(Request &request)
{
    request.set_result(request.error().empty() ? mirel::CANCELED : mirel::ERROR);
}

} // namespace

void DravoMirel::evSubtotal(const mirel::Event &)
{
    mirel::SubtotalResultRequest request;
    request.set_result(mirel::OK);
    runSaleEvent([&] {
        // The handler stays installed until this Finally is destroyed at the end of the work. It
        // claims only code 14. An event whose "error" key is present and false and whose message
        // is non-empty is only shown. Any other such event, including one without the key, stores
        // its message as the error text, which failUnexplained then turns into ERROR.
        const Finally handler = setEventHandler([&request](const Event &e) {
            if (e.getEventCode() != 14)
                return false;
            const tr::Tr message = e.value(QStringLiteral("message")).value<tr::Tr>();
            if (e.contains(QStringLiteral("error")) && !e.value(QStringLiteral("error")).toBool()
                && !message.ui().isEmpty()) {
                MockFactory<Dialog>::creator()->showInfo(message, false);
            } else {
                request.set_error(message.ui().toStdString());
            }
            return true;
        });

        // If the session's document is not a SaleDocument, the deferred entries and the address
        // question are skipped, but the subtotal action below still runs.
        const QSharedPointer<SaleDocument> sale =
            Singleton<Session>::getInstance()->getDocument().dynamicCast<SaleDocument>();
        if (sale) {
            // All deferred entries are applied in one call, so the subtotal sees them.
            if (sale->getDeferredCount() > 0)
                sale->applyDeferred(sale->getDeferredCount());
            try {
                // The address question runs only when this flag is set, and it is off by default.
                // A timeout in any of its dialogs answers CANCELED and returns before the subtotal
                // action and before updateCheck.
                if (Singleton<Config>::getInstance()->getBool(QStringLiteral("DravoMirel:askNotPrintCheck"), false))
                    inputCustomerAddress();
            } catch (const InactivityTimeout &) {
                logger->info(QStringLiteral("Подытог отменен"));
                request.set_result(mirel::CANCELED);
                return;
            }
        }

        // Only a failed subtotal changes the OK result. updateCheck runs after either outcome.
        if (!exec(control::Action(kSubtotal)))
            failUnexplained(request);
        updateCheck();
    }, false, resultAnswer(request, &DravoMirelApi::subtotalResult));
}

void DravoMirel::evBackToForming(const mirel::Event &)
{
    mirel::BackToFormingResultRequest request;
    request.set_result(mirel::OK);
    runSaleEvent([&] {
        const Finally handler = setEventHandler([&request](const Event &e) {
            const int code = e.getEventCode();
            // Any of these three codes claims the event, and its "text" becomes the error text.
            if (code != 39 && code != 42 && code != 44)
                return false;
            request.set_error(e.value(QStringLiteral("text")).value<tr::Tr>().ui().toStdString());
            return true;
        });

        // The menu comes back on top however this handler is left.
        Finally menu;
        // pushMenu is scheduled only when popMenu reports true, so a menu that was not taken off
        // is not pushed again.
        if (popMenu())
            menu = Finally([this] { pushMenu(); });

        ContextManager *contexts = Singleton<ContextManager>::getInstance();
        // From closing, the context moves to payment only when the document logic asks for it.
        // Only the payment context gets the back action below.
        if (contexts->isActive(kClosing) && MockFactory<DocumentLogic>::creator()->isBackToPaymentNeeded(false))
            contexts->changeContext(kPayment, false);

        bool succeeded = false;
        try {
            if (contexts->isActive(kPayment))
                succeeded = exec(control::Action(kBackToForming));
        } catch (const InactivityTimeout &) {
            logger->info(QStringLiteral("Переход в формирование отменен"));
        }
        // Failure is tolerated when forming is already active. For example, an event that arrives
        // while forming is active runs no action and still answers OK.
        if (!succeeded && !contexts->isActive(kForming))
            failUnexplained(request);
    }, true, resultAnswer(request, &DravoMirelApi::backToFormingResult));
}

void DravoMirel::evCancelCheck(const mirel::Event &)
{
    // No initial result is set, because the checks after the switch set one on every path.
    mirel::CancelCheckResultRequest request;
    runSaleEvent([&] {
        const QSharedPointer<DocumentLogic> logic = MockFactory<DocumentLogic>::creator();
        ContextManager *contexts = Singleton<ContextManager>::getInstance();

        QString error;
        const Finally handler = setEventHandler([&error](const Event &e) {
            if (e.getEventCode() != 39)
                return false;
            error = e.value(QStringLiteral("text")).value<tr::Tr>().ui();
            return true;
        });

        const auto cancelDocument = [&logic] {
            control::Action action(kCancel);
            action.appendArgument(true, QStringLiteral("notAskConfirm"));
            logic->cancelDocument(action);
        };
        const control::Action back(kBackToForming);
        // Each back action steps one context down. Closing needs two and payment one, and the &&
        // stops at the first one that fails, so cancelDocument runs only after every step
        // succeeded. In return, the method only steps back and cancels nothing. In any other
        // context it does nothing.
        switch (int(contexts->currentContext())) {
        case kClosing:
            if (exec(back) && exec(back))
                cancelDocument();
            break;
        case kPayment:
            if (exec(back))
                cancelDocument();
            break;
        case kForming:
            cancelDocument();
            break;
        case kReturn:
            exec(back);
            break;
        default:
            break;
        }

        // The result comes from the session's document, not from the actions. A missing or closed
        // document is OK even if an error event came. An open one is ERROR with the claimed text,
        // or CANCELED without it.
        const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
        if (!document || !document->isOpen()) {
            request.set_result(mirel::OK);
        } else if (!error.isEmpty()) {
            request.set_result(mirel::ERROR);
            request.set_error(error.toStdString());
        } else {
            request.set_result(mirel::CANCELED);
        }
    }, false, resultAnswer(request, &DravoMirelApi::cancelCheckResult));
}

void DravoMirel::evSetCustomerAddress(const mirel::Event &event)
{
    mirel::EvSetCustomerAddress address;
    event.body().UnpackTo(&address);
    mirel::SetCustomerAddressResultRequest request;
    runSaleEvent([&] {
        control::Action action(kCustomerAddress);
        action.insert(QStringLiteral("customerAddress"), QString::fromStdString(address.address()));
        // A failed action is answered as CANCELED, never as ERROR.
        request.set_result(exec(action) ? mirel::OK : mirel::CANCELED);
    }, false, resultAnswer(request, &DravoMirelApi::setCustomerAddressResult));
}

void DravoMirel::inputCustomerAddress()
{
    // Without support for closing without print, no question is asked and the print mode is left
    // unchanged.
    if (!Singleton<FRCollection>::getInstance()->isCloseWithoutPrintSupported()) {
        logger->error(QStringLiteral("ФР не поддерживает закрытие чека без печати"));
        return;
    }

    const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
    Config *config = Singleton<Config>::getInstance();
    // Only this exact value selects the green-check form. The default "notprint" and any other
    // value give the plain yes/no form.
    const bool greenCheck = config->getString(QStringLiteral("CustomerAddress:printCheck"), QStringLiteral("notprint"))
        == QLatin1String("choiceWithGreenCheck");
    // A document that already has an address skips the question. In the green-check form it also
    // gets receipt kind 1.
    if (!document->getCustomerAddress().isEmpty()) {
        if (greenCheck)
            document->setReceiptKind(1);
        return;
    }

    // The configured default is overwritten by each card client with an e-mail, so the last one
    // found wins, with kind 0 searched before 254. A client with both options set ends the method
    // with no question at all.
    QString address = config->getString(QStringLiteral("CustomerAddress:defaultAddress"));
    for (int kind : {0, 254}) {
        for (const auto &record : document->getCardRecords(kind)) {
            const QSharedPointer<Client> client = record->getCard().getClient();
            if (!client || client->getEmail().isEmpty())
                continue;
            if (client->isSetOption(ClientOptions(1)) && client->isSetOption(ClientOptions(2)))
                return;
            address = client->getEmail();
        }
    }

    mirel::ChoiceRequest question;
    question.set_title("checkAskPrintTitle");
    question.set_text("checkAskPrintMessage");
    question.set_okbutton("checkAskPrintOk");
    question.set_cancelbutton(greenCheck ? "checkAskPrintGreenCheck" : "checkAskPrintNo");
    question.set_forcustomer(true);
    mirel::ChoiceReply reply;
    // In the green-check form a "no" means neither paper nor e-mail: a call
    // that failed must not decide that for the customer.
    reply.set_result(greenCheck);
    api->choice(question, reply);

    if (greenCheck) {
        control::Action action(kPrintMode);
        // A yes gives print mode 0. A no, or a failed call, gives 2.
        action.insert(QStringLiteral("printMode"), reply.result() ? 0 : 2);
        exec(action);
        return;
    }
    // In the plain form a yes keeps paper printing and sends no address.
    if (reply.result())
        return;
    // Unless the flag says otherwise, the customer is prompted with the gathered address as the
    // default. The entered text replaces it, so an empty entry sends nothing.
    if (!config->getBool(QStringLiteral("DravoMirel:sendToDefaultAddress"), false)) {
        mirel::CustomerAddressRequest prompt;
        prompt.set_defaultaddress(address.toStdString());
        prompt.add_types(mirel::CustomerAddressRequest::EMAIL);
        mirel::CustomerAddressReply answer;
        api->customerAddress(prompt, answer);
        address = QString::fromStdString(answer.input());
    }
    if (!address.isEmpty()) {
        control::Action action(kCustomerAddress);
        action.insert(QStringLiteral("customerAddress"), address);
        exec(action);
    }
}
