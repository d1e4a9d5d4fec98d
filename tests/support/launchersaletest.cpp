/*
 * Drives one sale through a running launcher. start() writes the shop file, launches the process,
 * waits for its stream and completes the init handshake. scan() and receipt() read the calls the
 * launcher made. shutDown() ends the process and checks its exit.
 */
#include "launchersaletest.h"

#include <QString>

#include <cstdio>

namespace testsupport {

void LauncherSaleTest::start(const QByteArray &shop)
{
    // An ASSERT inside a void function returns from it on failure, so the later steps are skipped.
    ASSERT_TRUE(launcher.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/shop.ini"), shop));
    ASSERT_TRUE(launcher.start(QStringLiteral(BRIDGE_LAUNCHER)));
    ASSERT_TRUE(frontEnd.waitStreams(1, kStepTimeoutMs));
    // EvInit is pushed only once the stream is open; otherwise the event would have no stream to
    // travel on.
    frontEnd.pushEvent(mirel::EvInit());
    ASSERT_TRUE(frontEnd.waitCalls("initComplete", 1, kStepTimeoutMs));
}

LauncherSaleTest::~LauncherSaleTest()
{
    if (HasFailure())
        std::fprintf(stderr, "--- bridge-launcher's log:\n%s", launcher.log().toUtf8().constData());
}

void LauncherSaleTest::shutDown()
{
    frontEnd.pushEvent(mirel::EvShutdown());
    ASSERT_TRUE(launcher.waitExit(kStepTimeoutMs)) << launcher.log().toStdString();
    EXPECT_EQ(launcher.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.process().exitCode(), 0);
}

mirel::AddItemResultRequest LauncherSaleTest::scan(const std::string &code, mirel::EvAddItem::ItemType type)
{
    mirel::EvAddItem item;
    item.set_input(code);
    item.set_itemtype(type);
    item.set_source(mirel::SCANNER);
    return nextCall<mirel::AddItemResultRequest>(item, "addItemResult");
}

mirel::Check LauncherSaleTest::receipt() const
{
    const auto checks = frontEnd.calls("updateCheck");
    // The last updateCheck call holds the newest mirror; a default Check is returned when there
    // has been none.
    return checks.empty() ? mirel::Check() : checks.back().as<mirel::Check>();
}

} // namespace testsupport
