// The launcher's application object and its resource bundle.
#include "application.h"

#include <basicexception.h>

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
    Q_INIT_RESOURCE(resources);
}

namespace {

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
            throwNext = false;
            throw ActionFail(tr::Tr("undefined", "Смена превысила 24 часа"));
        }
        return true;
    }
};

TEST(ApplicationTest, ExceptionInAHandlerIsLoggedAndTheLoopGoesOn)
{
    testsupport::LogCapture capture;
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    ASSERT_TRUE(testsupport::waitUntil([&] { return thrower.delivered == 2; }));

    const QStringList lines = capture.texts("terminal");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QString::fromUtf8("Исключение в цикле событий: Смена превысила 24 часа"));
    EXPECT_EQ(capture.lines()[0].level, Log4Qt::Level::Error);
}

TEST(ApplicationTest, NotifyReturnsFalseForAFailedDelivery)
{
    testsupport::LogCapture capture;
    Thrower thrower;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::instance()->notify(&thrower, &event));
    thrower.throwNext = false;
    EXPECT_TRUE(QCoreApplication::instance()->notify(&thrower, &event));
}

TEST(ResourceTest, BundleRegistersOnceAndIsReadable)
{
    registerBundleAgain(); // once more, as main() does
    QFile picture(":/tobaccoDataMatrix.png");
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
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
        SCOPED_TRACE(l.path);
        QFile file(l.path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const QList<QByteArray> lines = text.split('\n');
        EXPECT_EQ(lines.first(), QByteArray(l.header));
        EXPECT_TRUE(lines.contains(QByteArray(l.firstLetter)));
        EXPECT_TRUE(lines.contains(QByteArray("key 0.10 0 48 ) 41 ")));
        EXPECT_TRUE(text.endsWith("\n\n\n"));
        int keys = 0;
        for (const QByteArray &line : lines)
            keys += line.startsWith("key ") ? 1 : 0;
        EXPECT_EQ(keys, 47);
    }
    EXPECT_EQ(QResource(":/key_spacebar_black.png").compressionAlgorithm(), QResource::ZlibCompression);
    EXPECT_EQ(QResource(":/key_shift_lowercase_black.png").compressionAlgorithm(), QResource::ZlibCompression);
    EXPECT_EQ(QResource(":/key_spacebar.png").compressionAlgorithm(), QResource::NoCompression);
}

} // namespace

int main(int argc, char **argv)
{
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
