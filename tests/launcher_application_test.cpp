// The launcher's application object and its resource bundle.
#include "application.h"
#include "coreservices.h"

#include <actionqueuecontroller.h>
#include <basicexception.h>
#include <contextmanager.h>
#include <services.h>
#include <singleton.h>

#include "corefixture.h"

#include "logcapture.h"
#include "wait.h"

#include <QFile>
#include <QResource>
#include <QTimer>

#include <gtest/gtest.h>

// Q_INIT_RESOURCE declares the bundle's init function: keep it outside the
// anonymous namespace.
static void registerBundleAgain()
{
    // Registers the bundle through the init function that Q_INIT_RESOURCE(resources) calls; the
    // resource test calls it once more to show that a second registration leaves every file
    // readable.
    Q_INIT_RESOURCE(resources);
}

namespace {

// Counts each QEvent::User delivery and throws ActionFail only on the first while throwNext is
// set; every other event type goes to QObject::event unchanged.
class Thrower : public QObject
{
public:
    bool throwNext = true;
    int delivered = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++delivered;
        if (throwNext) {
            // The flag is cleared before the throw, so only one delivery fails and the next one
            // shows that dispatch still goes on after an exception.
            throwNext = false;
            throw ActionFail(tr::Tr("undefined", "Смена превысила 24 часа"));
        }
        return true;
    }
};

// Of two posted events, the first throws and the second must still arrive, so delivered reaching 2
// proves the loop survived; the single throw must leave exactly one terminal line, at Error level.
TEST(ApplicationTest, ExceptionInAHandlerIsLoggedAndTheLoopGoesOn)
{
    testsupport::LogCapture capture;
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // Posted events are delivered only when the loop processes them, so the count can reach 2 only
    // while this wait runs.
    ASSERT_TRUE(testsupport::waitUntil([&] { return thrower.delivered == 2; }));

    const QStringList lines = capture.texts("terminal");
    // Only the throwing delivery writes to the terminal log; the normal second one adds no line.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QString::fromUtf8("Исключение в цикле событий: Смена превысила 24 часа"));
    EXPECT_EQ(capture.lines()[0].level, Log4Qt::Level::Error);
}

TEST(ApplicationTest, NotifyReturnsFalseForAFailedDelivery)
{
    testsupport::LogCapture capture;
    Thrower thrower;
    QEvent event(QEvent::User);
    // The handler throws during this call; the test expects notify to report false instead of
    // letting the exception leave it.
    EXPECT_FALSE(QCoreApplication::instance()->notify(&thrower, &event));
    thrower.throwNext = false;
    // The same event object is reused; with no throw pending, the handler returns true and notify
    // passes that on.
    EXPECT_TRUE(QCoreApplication::instance()->notify(&thrower, &event));
}

TEST(ResourceTest, BundleRegistersOnceAndIsReadable)
{
    registerBundleAgain(); // once more, as main() does
    QFile picture(":/tobaccoDataMatrix.png");
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    // The opened file must begin with the PNG signature, which shows that real image bytes come
    // back and not just an open handle.
    EXPECT_TRUE(picture.readAll().startsWith("\x89PNG"));

    struct Layout
    {
        const char *path;
        const char *header;
        const char *firstLetter;
    } layouts[] = {
        {":/layouts/ru.layout", "layout: \"рус\" description: \"Русский\"", "key 1.0 й 1049 Й 1049"},
        {":/layouts/en.layout", "layout: \"en\" description: \"English\"", "key 1.0 q 113 Q 113"},
    };
    for (const Layout &l : layouts) {
        // Puts the layout path into any failure message from this pass of the loop.
        SCOPED_TRACE(l.path);
        QFile file(l.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Splitting on '\n' keeps the empty pieces, so a text ending in "\n\n\n" gives three empty
        // trailing entries; they never start with "key ", so the count below ignores them.
        const QList<QByteArray> lines = text.split('\n');
        EXPECT_EQ(lines.first(), QByteArray(l.header));
        EXPECT_TRUE(lines.contains(QByteArray(l.firstLetter)));
        // The line ends in a space and contains() compares whole lines byte for byte, so that
        // trailing space must be present in both layouts.
        EXPECT_TRUE(lines.contains(QByteArray("key 0.10 0 48 ) 41 ")));
        EXPECT_TRUE(text.endsWith("\n\n\n"));
        int keys = 0;
        for (const QByteArray &line : lines)
            keys += line.startsWith("key ") ? 1 : 0;
        EXPECT_EQ(keys, 47);
    }
    // These two images must be stored zlib-compressed, while key_spacebar.png is expected to be
    // stored uncompressed.
    EXPECT_EQ(QResource(":/key_spacebar_black.png").compressionAlgorithm(), QResource::ZlibCompression);
    EXPECT_EQ(QResource(":/key_shift_lowercase_black.png").compressionAlgorithm(), QResource::ZlibCompression);
    EXPECT_EQ(QResource(":/key_spacebar.png").compressionAlgorithm(), QResource::NoCompression);
}

TEST(CoreSetUpTest, ServicesAndContextsReadBackFromTheCore)
{
    testsupport::CoreSandbox sandbox;
    testsupport::CoreSandbox::resetCore(); // without the sandbox's own wiring of the queue
    // Enabling the locker first lets the test see prepareCoreServices switch it off.
    InactivityLocker::enable();

    prepareCoreServices(QCoreApplication::instance());
    EXPECT_FALSE(InactivityLocker::isEnabled());
    const auto policy = Singleton<DocumentFacade>::getInstance()->registrationPolicy();
    ASSERT_TRUE(policy);
    EXPECT_EQ(policy->name(), "repeat");
    EXPECT_TRUE(Singleton<AuthenticationManager>::getInstance()->isAuthenticationEnabled());
    EXPECT_EQ(Singleton<PluginManager>::getInstance()->loadedPlugins(), QStringList{"I18n"});
    EXPECT_EQ(Singleton<hw::HardwareManager>::getInstance()->forbiddenDevices(), 10);
    EXPECT_TRUE(Singleton<ContextManager>::getInstance()->contexts().isEmpty()); // only after the bridge

    // A posted action runs from the loop, not inside the code that posted it.
    ActionQueueController *queue = Singleton<ActionQueueController>::getInstance();
    queue->addAction(control::Action(9));
    EXPECT_TRUE(queue->history().isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue->history().size() == 1; }, 5000));

    // After registration there must be exactly four contexts in this order; index 2 is the
    // StartupContext checked below.
    registerContexts();
    ContextManager *contexts = Singleton<ContextManager>::getInstance();
    const QList<QSharedPointer<QObject>> registered = contexts->contexts();
    const char *classes[] = {"DocumentOpenContext", "MainMenuContext", "StartupContext", "PrepareContext"};
    ASSERT_EQ(registered.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(registered[i]->metaObject()->className(), classes[i]);
    const auto *startup = qobject_cast<const StartupContext *>(registered[2].data());
    ASSERT_TRUE(startup);
    EXPECT_TRUE(startup->isAutoStart());
    EXPECT_EQ(contexts->contextCodes(),
              (QList<EContext::Code>{EContext::Code(6), EContext::Code(7), EContext::Code(8), EContext::Code(9)}));

    // The core's quit reaches the application through the loop: a direct call
    // before the loop runs would be lost and the loop would end by the timer.
    Q_EMIT contexts->quit();
    QTimer fallback;
    fallback.setSingleShot(true);
    // If quit is lost, the timer ends the loop with 7, so exec returns 7 instead of the 0 expected
    // from quit.
    QObject::connect(&fallback, &QTimer::timeout, &fallback, [] { QCoreApplication::exit(7); });
    fallback.start(testsupport::scaled(5000));
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace

int main(int argc, char **argv)
{
    // The Application is built before any test runs, because the tests call
    // QCoreApplication::instance() and rely on its notify behaviour.
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
