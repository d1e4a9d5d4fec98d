// The receipt mirror for receipts of 10, 100 and 1000 positions: the whole
// updateCheck (building the Check from the core's document, writing it to
// the call log, sending it) against a bare stub sending the very same
// Check, and the same with the call log off, which leaves building and
// sending. And a whole scan: the event in, the receipt and the answer out,
// against a bare client reading the same event and sending the same two
// messages.
#include "benchsupport.h"

#include <corefixture.h>
#include <testfrontend.h>

#include <dravomirel.h>

#include <actionqueuecontroller.h>
#include <moneyitem.h>
#include <saledocument.h>
#include <session.h>
#include <singleton.h>

#include "check.pb.h"
#include "events.pb.h"

namespace {

const int kSizes[] = {10, 100, 1000};

// The front-end keeps every request; emptied this often (a Check of 1000
// positions is large).
constexpr int kClearEvery = 16;

// An open sale of `positions` goods: pieces and weighed goods in turn,
// with the options, tags and consultant that a real receipt carries, paid
// in part in cash and by card.
QSharedPointer<SaleDocument> receipt(int positions)
{
    static const TmcUnit pieces(QStringLiteral("шт"), false);
    static const TmcUnit kilograms(QStringLiteral("кг"), true);

    QSharedPointer<SaleDocument> sale(new SaleDocument);
    sale->setStatus(EDocument::OPEN);
    QVector<QSharedPointer<TGoodsItem>> items;
    double total = 0;
    for (int i = 0; i < positions; ++i) {
        const bool weighed = i % 3 == 2;
        QSharedPointer<Tmc> goods(new Tmc);
        goods->setName(QStringLiteral("Товар %1").arg(i + 1));
        goods->setOptions(weighed ? 0x4000 : 0x10);
        QSharedPointer<TGoodsItem> item(new TGoodsItem);
        item->setTmc(goods);
        item->setPosnum(i + 1);
        item->setBcode(QStringLiteral("46%1").arg(1000000000 + i, 11, 10, QLatin1Char('0')));
        item->setName(goods->getName());
        item->setTmcUnit(weighed ? kilograms : pieces);
        item->setPrice(89.90 + i % 50);
        item->setQuantity(weighed ? 1.234 : 1 + i % 4);
        item->setSumb(item->getPrice() * item->getQuantity());
        item->setDiscountAbsolute(i % 5 == 0 ? 5.5 : 0);
        item->setConsultantName(QStringLiteral("Иванов"));
        item->setTags({QStringLiteral("excise")});
        total += item->getSumb();
        items.append(item);
    }
    sale->setGoodsItems(items);
    sale->setTotal(total);
    sale->setPaidSum(100);

    auto payment = [](int operation, int code, const QString &name, double amount) {
        QSharedPointer<MoneyItem> item(new MoneyItem);
        item->setValutOperation(operation);
        item->setValCode(code);
        item->setValName(name);
        item->setAmount(amount);
        return item;
    };
    sale->setMoneyItems({payment(0, 1, QStringLiteral("Наличные"), 50),
                         payment(10, 2, QStringLiteral("Банковская карта"), 50)});
    return sale;
}

// A fresh core with the receipt as its current document, and a bridge
// pointed at the front-end.
struct Sandbox
{
    explicit Sandbox(int positions)
    {
        bench::configureClient();
        Singleton<Session>::getInstance()->setDocument(receipt(positions));
        bridge = std::make_unique<DravoMirel>();
    }
    ~Sandbox() { bench::frontEnd().clearCalls(); }

    testsupport::CoreSandbox core;
    std::unique_ptr<DravoMirel> bridge; // goes first
};

void updateCheckThroughBridge(benchmark::State &state, int positions, Log4Qt::Level level)
{
    bench::setLogLevel(level);
    Sandbox sandbox(positions);
    sandbox.bridge->updateCheck(); // opens the connection
    const auto sent = bench::frontEnd().calls("updateCheck");
    if (sent.size() != 1 || sent.back().as<mirel::Check>().positions_size() != positions) {
        state.SkipWithError("the receipt did not reach the front-end");
        bench::setLogLevel(Log4Qt::Level::Info);
        return;
    }
    int calls = 0;
    for (auto _ : state) {
        sandbox.bridge->updateCheck();
        if (++calls % kClearEvery == 0)
            bench::frontEnd().clearCalls();
    }
    bench::setLogLevel(Log4Qt::Level::Info);
    state.counters["positions"] = positions;
}

void updateCheckBare(benchmark::State &state, int positions)
{
    mirel::Check check;
    {
        Sandbox sandbox(positions);
        sandbox.bridge->updateCheck();
        const auto sent = bench::frontEnd().calls("updateCheck");
        if (sent.empty()) {
            state.SkipWithError("the receipt did not reach the front-end");
            return;
        }
        check = sent.back().as<mirel::Check>();
    }
    auto stub = bench::bareStub();
    bench::timeBareCall(
        state,
        [&] {
            grpc::ClientContext context;
            mirel::UpdateCheckReply reply;
            return stub->updateCheck(&context, check, &reply);
        },
        kClearEvery);
    state.counters["positions"] = positions;
}

// The receipt that a scan mirrors.
constexpr int kScanPositions = 10;

// A bridge whose stream is open and whose core adds nothing: every scan
// mirrors the same receipt and answers the same.
struct ScanSandbox : Sandbox
{
    ScanSandbox() : Sandbox(kScanPositions)
    {
        for (int type : {163, 30, 16, 37}) {
            Singleton<ActionQueueController>::getInstance()->setBehaviour(
                control::EActionType(type), [](const control::Action &) { return true; });
        }
        const int opened = bench::frontEnd().streamsOpened();
        bridge->init(true);
        isOpen = bench::frontEnd().waitStreams(opened + 1);
    }

    // Hands the scan to the bridge; true once it has answered.
    bool scan(const mirel::EvAddItem &item)
    {
        bench::frontEnd().clearCalls();
        bench::frontEnd().pushEvent(item);
        return bench::frontEnd().waitCalls("addItemResult", 1, 10000);
    }

    bool isOpen = false;
};

void scanThroughBridge(benchmark::State &state)
{
    bench::setLogLevel(Log4Qt::Level::Info);
    if (!bench::waitStreamClosed()) {
        state.SkipWithError("a stream of an earlier benchmark is still open");
        return;
    }
    ScanSandbox sandbox;
    const mirel::EvAddItem item = bench::scannedItem();
    if (!sandbox.isOpen || !sandbox.scan(item)) {
        state.SkipWithError("the bridge did not answer the scan");
        return;
    }
    for (auto _ : state) {
        if (!sandbox.scan(item)) {
            state.SkipWithError("the bridge did not answer the scan");
            break;
        }
    }
}

void scanBare(benchmark::State &state)
{
    const mirel::EvAddItem item = bench::scannedItem();
    mirel::Check check;
    mirel::AddItemResultRequest result;
    {
        ScanSandbox sandbox;
        if (!sandbox.isOpen || !sandbox.scan(item) || !sandbox.scan(item)) {
            state.SkipWithError("the bridge did not answer the scan");
            return;
        }
        std::vector<std::string> methods;
        for (const auto &call : bench::frontEnd().calls())
            methods.push_back(call.method);
        if (methods != std::vector<std::string>{"updateCheck", "addItemResult"}) {
            state.SkipWithError("a scan sends other messages than the receipt and the answer");
            return;
        }
        check = bench::frontEnd().calls("updateCheck").back().as<mirel::Check>();
        result = bench::frontEnd().calls("addItemResult").back().as<mirel::AddItemResultRequest>();
    }
    if (!bench::waitStreamClosed()) {
        state.SkipWithError("the bridge's stream is still open");
        return;
    }
    auto stub = bench::bareStub();
    grpc::ClientContext streamContext;
    mirel::EventsRequest request;
    request.add_types("EvAddItem");
    std::unique_ptr<grpc::ClientReader<mirel::Event>> reader = stub->events(&streamContext, request);
    mirel::Event event;
    for (auto _ : state) {
        bench::frontEnd().clearCalls();
        bench::frontEnd().pushEvent(item);
        grpc::ClientContext checkContext;
        grpc::ClientContext resultContext;
        mirel::UpdateCheckReply checkReply;
        mirel::AddItemResultReply resultReply;
        if (!reader->Read(&event) || !stub->updateCheck(&checkContext, check, &checkReply).ok()
            || !stub->addItemResult(&resultContext, result, &resultReply).ok()) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    streamContext.TryCancel();
    reader->Finish();
    bench::frontEnd().clearCalls();
}

std::string name(const char *what, int positions)
{
    return "UpdateCheck/" + std::to_string(positions) + "/" + what;
}

void registerAll()
{
    for (int n : kSizes) {
        benchmark::RegisterBenchmark(name("bridge", n).c_str(), updateCheckThroughBridge, n, Log4Qt::Level::Info)
            ->UseRealTime();
        benchmark::RegisterBenchmark(name("bridge-logoff", n).c_str(), updateCheckThroughBridge, n,
                                     Log4Qt::Level::Warn)
            ->UseRealTime();
        benchmark::RegisterBenchmark(name("bare", n).c_str(), updateCheckBare, n)->UseRealTime();
    }
    for (int n : kSizes) {
        const std::string size = std::to_string(n);
        bench::compare("updateCheck " + size + " pos., call log at info / bare send", name("bridge", n),
                       name("bare", n));
        bench::compare("updateCheck " + size + " pos., call log off / bare send", name("bridge-logoff", n),
                       name("bare", n));
    }
    benchmark::RegisterBenchmark("Scan/bridge", scanThroughBridge)->UseRealTime();
    benchmark::RegisterBenchmark("Scan/bare", scanBare)->UseRealTime();
    bench::compare("scan: event in, receipt and answer out / bare", "Scan/bridge", "Scan/bare");
    bench::compare("updateCheck 100 / 10 pos. (call log at info)", name("bridge", 100), name("bridge", 10));
    bench::compare("updateCheck 1000 / 10 pos. (call log at info)", name("bridge", 1000), name("bridge", 10));
    bench::compare("bare send 1000 / 10 pos.", name("bare", 1000), name("bare", 10));
}

} // namespace

int main(int argc, char **argv)
{
    registerAll();
    return bench::run(argc, argv);
}
