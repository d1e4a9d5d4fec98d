// sale-memcheck: whole sales through one bridge-launcher, and its resident
// memory before and after them. It serves mirel.Api over TLS on 127.0.0.1
// as the front-end, starts the real launcher on a throw-away host tree and
// plays each sale as a front-end would: a scan, the subtotal, cash for the
// whole sum, and the receipt closed.
// Prints VmRSS from /proc/<pid>/status at the start, after the warm-up
// sales, every tenth of the run and at the end; exits 1 when the growth
// from the warm-up to the end passes the limit, 2 when a sale goes wrong.
//
//   sale-memcheck PATH-TO-BRIDGE-LAUNCHER [SALES [LIMIT-KB]]
#include "launcherprocess.h"
#include "reliability_shop.h"
#include "testfrontend.h"

#include "check.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <string>

using testsupport::TestFrontEnd;

namespace {

constexpr int kStepTimeoutMs = 20000;
constexpr int kWarmUpSales = 20;

long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("VmRSS:\\s*(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// Sends `event` and waits for the answer `method`; its "result" field.
int answer(TestFrontEnd &frontEnd, const google::protobuf::Message &event, const std::string &method)
{
    const int before = int(frontEnd.calls(method).size());
    frontEnd.pushEvent(event);
    if (!frontEnd.waitCalls(method, before + 1, kStepTimeoutMs))
        return -1;
    const auto &request = *frontEnd.calls(method).at(size_t(before)).request;
    return request.GetReflection()->GetEnumValue(request, request.GetDescriptor()->FindFieldByName("result"));
}

bool sale(TestFrontEnd &frontEnd)
{
    const mirel::EvAddItem scan = reliability::item(reliability::kBread);
    mirel::EvAddPayment cash;
    cash.mutable_type()->set_type(mirel::Check::Payment::CASH);
    cash.set_sum(4550);
    cash.set_source(mirel::KEYBOARD);
    const bool done = answer(frontEnd, scan, "addItemResult") == mirel::OK
        && answer(frontEnd, mirel::EvSubtotal(), "subtotalResult") == mirel::OK
        && answer(frontEnd, cash, "addPaymentResult") == mirel::OK
        && answer(frontEnd, mirel::EvClose(), "closeResult") == mirel::OK;
    // The recorded calls would grow this side's memory, not the launcher's.
    frontEnd.clearCalls();
    return done;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: sale-memcheck PATH-TO-BRIDGE-LAUNCHER [SALES [LIMIT-KB]]\n");
        return 2;
    }
    const int sales = args.size() > 2 ? args.at(2).toInt() : 1000;
    const long limitKb = args.size() > 3 ? args.at(3).toLong() : 4096;

    TestFrontEnd frontEnd;
    testsupport::LauncherProcess launcher(frontEnd);
    launcher.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/shop.ini"), reliability::kShop);
    if (!launcher.start(args.at(1), QProcess::nullDevice()) || !frontEnd.waitStreams(1, kStepTimeoutMs)) {
        std::fprintf(stderr, "the launcher did not start\n");
        return 2;
    }
    frontEnd.pushEvent(mirel::EvInit());
    if (!frontEnd.waitCalls("initComplete", 1, kStepTimeoutMs)) {
        std::fprintf(stderr, "the launcher did not answer the start\n");
        return 2;
    }
    const qint64 pid = launcher.process().processId();
    const long atStart = residentKb(pid);
    std::printf("VmRSS at the start:          %6ld kB\n", atStart);

    long afterWarmUp = -1;
    for (int n = 1; n <= sales; ++n) {
        if (!sale(frontEnd)) {
            std::fprintf(stderr, "sale %d went wrong\n", n);
            return 2;
        }
        if (n == kWarmUpSales) {
            afterWarmUp = residentKb(pid);
            std::printf("VmRSS after %4d sales:      %6ld kB (warm-up)\n", n, afterWarmUp);
        } else if (n % (sales / 10 > 0 ? sales / 10 : 1) == 0) {
            std::printf("VmRSS after %4d sales:      %6ld kB\n", n, residentKb(pid));
        }
        std::fflush(stdout);
    }
    const long atEnd = residentKb(pid);
    if (afterWarmUp < 0)
        afterWarmUp = atStart;
    std::printf("VmRSS at the end:            %6ld kB\n", atEnd);
    std::printf("growth since the warm-up:    %6ld kB (limit %ld kB)\n", atEnd - afterWarmUp, limitKb);

    frontEnd.pushEvent(mirel::EvShutdown());
    launcher.waitExit(kStepTimeoutMs);
    return atEnd - afterWarmUp > limitKb ? 1 : 0;
}
