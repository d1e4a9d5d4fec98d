#include "corefixture.h"

#include <actionfactory.h>
#include <actionqueuecontroller.h>
#include <catalogue.h>
#include <hostcatalogue.h>
#include <activitynotifier.h>
#include <bruttologic.h>
#include <extendedoptionslogic.h>
#include <cardaddlogic.h>
#include <couponlogic.h>
#include <documentlogic.h>
#include <loyaltysystemlayer.h>
#include <manualdiscountlogic.h>
#include <savetofilelogic.h>
#include <stornopaymentlogic.h>
#include <config.h>
#include <dbqueuenotifier.h>
#include <errornotifier.h>
#include <fnnotifier.h>
#include <ofdnotifier.h>
#include <contextmanager.h>
#include <cashdrawer.h>
#include <currenttime.h>
#include <moneydocumentlogic.h>
#include <simpleformatter.h>
#include <dictionariesdao.h>
#include <documentlogic.h>
#include <documentsdao.h>
#include <coreextensions.h>
#include <couponlogic.h>
#include <dialog.h>
#include <mockfactory.h>
#include <positionlogic.h>
#include <pythondiscountsystem.h>
#include <services.h>
#include <session.h>
#include <shiftdurationcontroller.h>
#include <valutcollection.h>
#include <certificatelayer.h>
#include <frcollection.h>
#include <singleton.h>
#include <textprinter.h>
#include <tr.h>

#include <QFile>
#include <QFileInfo>

namespace testsupport {

// Both values are read here, before the body overwrites the variable, because a variable that is
// set but empty must be restored as set.
CoreSandbox::CoreSandbox()
    : m_previousRoot(qgetenv("TAVRO_ROOT"))
    , m_hadRoot(qEnvironmentVariableIsSet("TAVRO_ROOT"))
{
    // The root is set before resetCore() and the getInstance() calls below, so every instance
    // created from here on sees the temporary root in the environment.
    qputenv("TAVRO_ROOT", m_root.path().toUtf8());
    resetCore();
    // getInstance() after the reset creates new instances, and the connection is made between
    // those. Being queued, onHasAction runs later from the event loop, not inside the call that
    // emits hasAction.
    QObject::connect(Singleton<ActionQueueController>::getInstance(), &ActionQueueController::hasAction,
                     Singleton<ContextManager>::getInstance(), &ContextManager::onHasAction,
                     Qt::QueuedConnection);
}

CoreSandbox::~CoreSandbox()
{
    // Resetting again on exit destroys the instances wired in the constructor, so neither they nor
    // their connection carry into the next test.
    resetCore();
    if (m_hadRoot)
        qputenv("TAVRO_ROOT", m_previousRoot);
    else
        qunsetenv("TAVRO_ROOT");
}

void CoreSandbox::writeHostFile(const QString &hostPath, const QByteArray &text) const
{
    // hostPath is appended as it stands, so it must begin with "/". For example, root "/tmp/x" and
    // "/a/b.ini" give "/tmp/x/a/b.ini".
    const QString path = m_root.path() + hostPath;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // When the file cannot be opened nothing is written and nothing is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

void CoreSandbox::resetCore()
{
    Singleton<ActionQueueController>::reset();
    Singleton<ContextManager>::reset();
    Singleton<ActivityNotifier>::reset();
    Singleton<CoreExtensions>::reset();
    Singleton<Session>::reset();
    Singleton<Config>::reset();
    Singleton<DocumentFacade>::reset();
    Singleton<AuthenticationManager>::reset();
    Singleton<PluginManager>::reset();
    Singleton<hw::HardwareManager>::reset();
    Singleton<ShiftDurationController>::reset();
    Singleton<ValutCollection>::reset();
    Singleton<CertificateLayer>::reset();
    Singleton<FRCollection>::reset();
    Singleton<OfdNotifier>::reset();
    Singleton<FnNotifier>::reset();
    Singleton<DBQueueNotifier>::reset();
    Singleton<ErrorNotifier>::reset();
    Singleton<DictionariesDao>::reset();
    Singleton<HostCatalogue>::reset();
    Singleton<TmcFactory>::reset();
    Singleton<BcodeParser>::reset();
    ModifiersLogic::resetQuantityLimits();
    Singleton<control::ActionFactory>::reset();
    Singleton<DocumentsDao>::reset();
    Singleton<PythonDiscountSystem>::reset();
    Singleton<TmcFactory>::reset();
    Singleton<LoyaltySystemLayer>::reset();
    MockFactory<StornoPaymentLogic>::reset();
    MockFactory<CouponLogic>::reset();
    MockFactory<ManualDiscountLogic>::reset();
    MockFactory<CardAddLogic>::reset();
    MockFactory<SaveToFileLogic>::reset();
    MockFactory<PositionLogic>::reset();
    MockFactory<DocumentLogic>::reset();
    MockFactory<TextPrinter>::reset();
    MockFactory<CurrentTime>::reset();
    MockFactory<CashDrawer>::reset();
    MockFactory<MoneyDocumentLogic>::reset();
    MockFactory<SimpleFormatter>::reset();
    // Besides singletons, these static switches are set back to fixed values, so a test that
    // changed them leaves no trace.
    PositionLogic::setManualSetPriceOnAdd(true);
    CouponLogic::setAllowCouponsInEmptyCheck(false);
    Config::clearAdditionalPaths();
    MockFactory<Dialog>::reset();
    MockFactory<BruttoLogic>::reset();
    MockFactory<ExtendedOptionsLogic>::reset();
    tr::Tr::clearTranslations();
}

} // namespace testsupport
