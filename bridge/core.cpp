// Construction, configuration, the hooks into POS actions and progress
// reports. Owns the tables filled at construction (eventHandlers and the
// core's action handlers and triggers) and the configuration fields that
// init() reads.
#include "dravomirel.h"

#include "dravonotifier.h"
#include "dravoshiftdurationchecker.h"

#include <actionqueuecontroller.h>
#include <activitynotifier.h>
#include <backbysaledocument.h>
#include <backbysalelogic.h>
#include <config.h>
#include <coreextensions.h>
#include <couponlogic.h>
#include <dialog.h>
#include <documentlogic.h>
#include <loyaltysystemlayer.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <services.h>
#include <session.h>
#include <shiftdurationcontroller.h>
#include <singleton.h>
#include <stornopaymentlogic.h>
#include <valutcollection.h>

#include <QMetaType>

// This static counter is shared by all instances and starts at zero.
int DravoMirel::lastHandlerId = 0;

namespace {

// POS command types that the front-end cannot serve.
const int kRefusedCommands[] = {8, 15, 59, 60, 70, 72, 130, 144, 123, 103, 68, 69, 64, 23, 134, 24, 102, 61};

// POS commands re-posted as the activity event that announces their
// restart or shutdown; ascending by command type.
const QMap<int, int> kShutdownReposts = {{55, 92}, {96, 141}, {98, 140}, {119, 91}};

} // namespace

DravoMirel::DravoMirel()
    : BaseActivityListener(nullptr)
    , logger(Log4Qt::Logger::logger(QStringLiteral("dravo-mirel")))
    , api(new DravoMirelApi(this))
    , waitingPosReady(true)
    , tableEvent(0)
    , restoredCheckPending(false)
    , shiftChecker(new DravoShiftDurationChecker)
    , catalogPicklist(false)
    , lastMode(mirel::EvMode::AUTH)
    , notifier(new DravoNotifier(this))
    , frNumber(-1)
{
    // The controller that evMoneyOperation asks about the shift limit is given this object's
    // checker.
    Singleton<ShiftDurationController>::getInstance()->setChecker(shiftChecker);
    Singleton<AuthenticationManager>::getInstance()->setAuthenticationEnabled(false);

    // With a queued connection, API events reach onApiEvent through the event loop, not inside the
    // emitting call.
    connect(api, &DravoMirelApi::apiEvent, this, &DravoMirel::onApiEvent, Qt::QueuedConnection);
    Singleton<ActivityNotifier>::getInstance()->addListener(this);

    TaskProgress *progress = Singleton<Session>::getInstance()->getTaskProgress();
    connect(progress, &TaskProgress::statusChanged, this, &DravoMirel::setProgressText);
    connect(progress, &TaskProgress::progressChanged, this, &DravoMirel::setProgressValue);

    using Handler = void (DravoMirel::*)(const mirel::Event &);
    // Each front-end message type is paired with its member handler. The descriptor's name becomes
    // the key in eventHandlers, and init passes those keys to the API.
    const std::pair<const google::protobuf::Descriptor *, Handler> table[] = {
        {mirel::EvInit::descriptor(), &DravoMirel::evInit},
        {mirel::EvAuth::descriptor(), &DravoMirel::evAuth},
        {mirel::EvGetMenu::descriptor(), &DravoMirel::evGetMenu},
        {mirel::EvAction::descriptor(), &DravoMirel::evAction},
        {mirel::EvAccessTest::descriptor(), &DravoMirel::evAccessTest},
        {mirel::EvShutdown::descriptor(), &DravoMirel::evShutdown},
        {mirel::EvMode::descriptor(), &DravoMirel::evMode},
        {mirel::EvAddItem::descriptor(), &DravoMirel::evAddItem},
        {mirel::EvSubtotal::descriptor(), &DravoMirel::evSubtotal},
        {mirel::EvBackToForming::descriptor(), &DravoMirel::evBackToForming},
        {mirel::EvAddPayment::descriptor(), &DravoMirel::evAddPayment},
        {mirel::EvClose::descriptor(), &DravoMirel::evClose},
        {mirel::EvGetProduct::descriptor(), &DravoMirel::evGetProduct},
        {mirel::EvSetCustomerAddress::descriptor(), &DravoMirel::evSetCustomerAddress},
        {mirel::EvCancelCheck::descriptor(), &DravoMirel::evCancelCheck},
        {mirel::EvRemoveItem::descriptor(), &DravoMirel::evRemoveItem},
        {mirel::EvChangeQuantity::descriptor(), &DravoMirel::evChangeQuantity},
        {mirel::EvGetPickList::descriptor(), &DravoMirel::evGetPickList},
        {mirel::EvCustomerLang::descriptor(), &DravoMirel::evCustomerLang},
        {mirel::EvCustomerMode::descriptor(), &DravoMirel::evCustomerMode},
        {mirel::EvUpdateTable::descriptor(), &DravoMirel::evUpdateTable},
        {mirel::EvTrainingMode::descriptor(), &DravoMirel::evTrainingMode},
        {mirel::EvPrint::descriptor(), &DravoMirel::evPrint},
        {mirel::EvCheckItems::descriptor(), &DravoMirel::evCheckItems},
        {mirel::EvReturn::descriptor(), &DravoMirel::evReturn},
        {mirel::EvReturnSelect::descriptor(), &DravoMirel::evReturnSelect},
        {mirel::EvReturnSelected::descriptor(), &DravoMirel::evReturnSelected},
        {mirel::EvGetCashBalance::descriptor(), &DravoMirel::evGetCashBalance},
        {mirel::EvMoneyOperation::descriptor(), &DravoMirel::evMoneyOperation},
        {mirel::EvCanOpenCheck::descriptor(), &DravoMirel::evCanOpenCheck},
        {mirel::EvSaleCertificate::descriptor(), &DravoMirel::evSaleCertificate},
        {mirel::EvSearchImage::descriptor(), &DravoMirel::evSearchImage},
    };
    for (const auto &[descriptor, handler] : table) {
        // The handler is copied into the capture because C++17 lambdas cannot capture structured
        // bindings.
        eventHandlers.insert(QString::fromStdString(descriptor->name()),
                             [this, handler = handler](const mirel::Event &event) { (this->*handler)(event); });
    }

    // The core keeps these hooks only while this object lives (owner: this).
    CoreExtensions *extensions = Singleton<CoreExtensions>::getInstance();
    for (int type : kRefusedCommands) {
        // Each refused command type gets a handler that logs a warning with the action's name and
        // returns Result(0).
        extensions->addActionHandler({4, control::EActionType(type),
                                      [this](const control::Action &action) {
                                          logger->warn(QStringLiteral("Команда \"%1\" не поддерживается Tavro:MIREL")
                                                           .arg(action.getActionName()));
                                          return EContext::Result(0);
                                      },
                                      false},
                                     this);
    }

    // Each trigger routes one action type in one context to a member below. For example, action
    // 178 in context 8 runs afterSuccessDocumentCloseInFr, which records frNumber for evClose.
    const ActionTrigger triggers[] = {
        {EContext::Code(6), control::EActionType(67), ActionTrigger::Order(0),
         [this](const control::Action &a) { return afterManualDiscount(a); }, ActionTrigger::Result(0), 2},
        {EContext::Code(7), control::EActionType(83), ActionTrigger::Order(1),
         [this](const control::Action &a) { return beforPayWithBonus(a); }, ActionTrigger::Result(0), 2},
        {EContext::Code(6), control::EActionType(122), ActionTrigger::Order(0),
         [this](const control::Action &a) { return afterSoftCheck(a); }, ActionTrigger::Result(2), 2},
        {EContext::Code(8), control::EActionType(178), ActionTrigger::Order(0),
         [this](const control::Action &a) { return afterSuccessDocumentCloseInFr(a); }, ActionTrigger::Result(0), 4},
    };
    for (const ActionTrigger &trigger : triggers)
        extensions->addActionTrigger(trigger, this);

    // The map's key is the command and its value the activity event dispatched in its place. For
    // example, command 55 dispatches event 92, and every such handler returns Result(1).
    for (auto it = kShutdownReposts.cbegin(); it != kShutdownReposts.cend(); ++it) {
        const int code = it.value();
        extensions->addActionHandler({0, control::EActionType(it.key()),
                                      [code](const control::Action &) {
                                          Singleton<ActivityNotifier>::getInstance()->dispatch(Event(code));
                                          return EContext::Result(1);
                                      },
                                      false},
                                     this);
    }
}

DravoMirel::~DravoMirel() = default;

void DravoMirel::init(bool start)
{
    // Only a starting init registers the handled event names with the API; the configuration below
    // is read either way.
    if (start)
        api->init(eventHandlers.keys());

    Config *config = Singleton<Config>::getInstance();
    catalogPicklist = config->getBool(QStringLiteral("DravoMirel:catalogPicklist"), false);
    // Without the key, both codes default to -1.
    const int creditCode = config->getInt(QStringLiteral("DravoMirel:creditCode"), -1);
    const int certificateCode = config->getInt(QStringLiteral("DravoMirel:certificateCode"), -1);

    for (const QString &code : config->getChildKeys(QStringLiteral("DravoMirel.tags"))) {
        QStringList list = config->getStringList(QStringLiteral("DravoMirel.tags:") + code, QStringList());
        // Duplicate tags within one code's list are dropped before the list is stored under that
        // code.
        list.removeDuplicates();
        tags.insert(code, list);
    }
    for (const QString &code : config->getStringList(QStringLiteral("DravoMirel:paymentFailCustomerCodes"), QStringList()))
        paymentFailCustomerCodes.insert(code);
    for (const QString &code : config->getChildKeys(QStringLiteral("PaymentFailMessages"))) {
        paymentFailMessages.insert(code, config->getString(QStringLiteral("PaymentFailMessages:") + code, QString()));
    }

    ValutCollection *valuts = Singleton<ValutCollection>::getInstance();
    valuts->setCreditCode(creditCode);
    valuts->setCertificateCode(certificateCode);
    // The special valuts are refreshed only after both codes have been set.
    valuts->updateSpecialValuts();

    // These process-wide switches put the core's logic into self-service behaviour on every init.
    PositionLogic::setErrorIfZeroQuantity(true);
    CouponLogic::setAllowCouponsInEmptyCheck(true);
    MockFactory<DocumentLogic>::creator()->setSelfService(true);
    StornoPaymentLogic::setNoCashStornoInSubtotal(true);
    BackBySaleDocument::setRecalcablePositions(true);
    BackBySaleLogic::setFullBackForMultiplePayments(true);
    LoyaltySystemLayer::setOfferAddCards(false);
}

EContext::Result DravoMirel::afterManualDiscount(const control::Action &)
{
    updateCheck();
    return EContext::Result(1);
}

EContext::Result DravoMirel::beforPayWithBonus(const control::Action &action)
{
    // An automatic bonus payment gets Result(2), and a manual one gets Result(1).
    return action.getArgument(QStringLiteral("automatically")).toBool() ? EContext::Result(2) : EContext::Result(1);
}

EContext::Result DravoMirel::afterSoftCheck(const control::Action &action)
{
    const QSharedPointer<AbstractDocument> document = Singleton<Session>::getInstance()->getDocument();
    // An order is refused: the error is logged and shown, then action 149 is executed, the same
    // type evClose uses to go back to forming.
    if (document && document->getStatus() == EDocument::ORDER) {
        logger->error(QStringLiteral("MIREL модуль не поддерживает режим заказа"));
        MockFactory<Dialog>::creator()->showError(tr::Tr(QStringLiteral("undefined"),
                                                         QStringLiteral("Заказы не поддерживаются")),
                                                  false);
        Singleton<ActionQueueController>::getInstance()->exec(control::Action(control::EActionType(149)));
        return EContext::Result(1);
    }
    // The receipt is mirrored only when the action carries no data argument.
    if (action.getArgument(QStringLiteral("data")).toString().isEmpty())
        updateCheck();
    return EContext::Result(1);
}

EContext::Result DravoMirel::afterSuccessDocumentCloseInFr(const control::Action &action)
{
    // evClose resets frNumber to -1 before closing, so any other value there shows that this hook
    // ran for that close.
    frNumber = action.getArgument(QStringLiteral("frNumber")).toInt();
    return EContext::Result(1);
}

namespace {
// The last progress text and value: a report always carries both.
tr::Tr g_progressText;
int g_progressValue = 0;
} // namespace

void DravoMirel::setProgress(const tr::Tr &text, int value)
{
    // A null text keeps the stored text, and -1 keeps the stored value. For example,
    // setProgressValue(40) resends the last text with 40.
    if (!text.ui().isNull())
        g_progressText = text;
    if (value != -1)
        g_progressValue = value;
    mirel::SetProgressRequest request;
    request.set_text(g_progressText.ui().toStdString());
    request.set_value(g_progressValue);
    api->setProgress(request);
}

void DravoMirel::setProgressText(const QString &text)
{
    // Passing -1 keeps the last value while only the text changes.
    setProgress(tr::Tr(QStringLiteral("undefined"), text), -1);
}

void DravoMirel::setProgressValue(int value)
{
    setProgress(tr::Tr(), value);
}
