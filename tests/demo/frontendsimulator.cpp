// frontend-simulator: a small self-checkout front-end for the demo. It
// serves mirel.Api over TLS on 127.0.0.1, prepares a throw-away host tree
// for the stand-in core, starts the real bridge-launcher against itself,
// plays a scripted session and prints what the front-end sees: every call
// in order and every mirrored receipt as a table.
//
//   frontend-simulator PATH-TO-BRIDGE-LAUNCHER
#include "launcherprocess.h"
#include "testfrontend.h"

#include <saledocument.h>
#include <uncloseddocumentlogic.h>

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <google/protobuf/util/json_util.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <string>

using testsupport::TestFrontEnd;

namespace {

// Bound on each wait: a step's result call and, in run, the launcher's exit; 20 seconds.
constexpr int kStepTimeoutMs = 20000;
// The attendant's card is both the login code written into the host's user list and the EvAuth
// input; step masks it as *** wherever it shows in a printed event.
constexpr char kAttendantCard[] = "2000000000017";
constexpr char kPieceGoods[] = "4600000000011";
constexpr char kAskedGoods[] = "4600000000035";
constexpr int kAskedQuantity = 6;

// everyField: also the fields left at their defaults (an answer's OK).
QString json(const google::protobuf::Message &message, bool everyField = false)
{
    // MessageToJsonString's status is discarded, so the caller gets whatever text holds after the
    // call; preserve_proto_field_names keeps the .proto spellings instead of lowerCamelCase.
    std::string text;
    google::protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    options.always_print_primitive_fields = everyField;
    (void)google::protobuf::util::MessageToJsonString(message, &text, options);
    return QString::fromStdString(text);
}

// Splits a signed count of hundredths into sign, whole part and a two-digit remainder: -1234 gives
// "-12.34", 5 gives "0.05", 11990 gives "119.90".
QString money(qint64 hundredths)
{
    return QStringLiteral("%1%2.%3")
        .arg(hundredths < 0 ? "-" : "")
        .arg(qAbs(hundredths) / 100)
        .arg(qAbs(hundredths) % 100, 2, 10, QLatin1Char('0'));
}

// Flushes after every line so the output keeps its order even when stdout is a pipe or a file.
void print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Draws the receipt as a fixed-width box; a negative width in arg() pads on the right, so Name is
// left-aligned and the numbers are right-aligned.
void printReceipt(const mirel::Check &check)
{
    print(QStringLiteral("      ┌────┬──────────────────────────────┬──────────┬──────────┬──────────┐"));
    print(QStringLiteral("      │  # │ %1 │ %2 │ %3 │ %4 │")
              .arg("Name", -28).arg("Quantity", 8).arg("Price", 8).arg("Sum", 8));
    print(QStringLiteral("      ├────┼──────────────────────────────┼──────────┼──────────┼──────────┤"));
    for (const auto &p : check.positions()) {
        // A non-zero weight is divided by 1000 and shown with three decimals (850 becomes "0.850
        // kg"); otherwise the piece count is shown.
        const QString quantity = p.weight() != 0 ? QStringLiteral("%1 kg").arg(p.weight() / 1000.0, 0, 'f', 3)
                                                 : QString::number(p.quantity());
        print(QStringLiteral("      │ %1 │ %2 │ %3 │ %4 │ %5 │")
                  .arg(p.id(), 2)
                  .arg(QString::fromStdString(p.name()).left(28), -28)
                  .arg(quantity, 8)
                  .arg(money(p.price()), 8)
                  .arg(money(p.sum()), 8));
    }
    print(QStringLiteral("      └────┴──────────────────────────────┴──────────┴──────────┴──────────┘"));
    print(QStringLiteral("        total %1, discount %2, paid %3, payments %4, payment kinds on offer %5")
              .arg(money(check.total()), money(check.discount()), money(check.paid()))
              .arg(check.payments_size())
              .arg(check.paymenttypes_size()));
}

// Drives one scripted session: prepareHost, then startLauncher, then a chain of steps; every wait
// also prints the calls the front-end has collected so far.
class Simulator
{
public:
    explicit Simulator(const QString &launcherPath) : m_launcherPath(launcherPath) {}

    int run();

private:
    bool prepareHost();
    bool startLauncher();
    // Prints the calls that arrived since the last look.
    void printNewCalls();
    // Pushes an event (if any), then prints calls until `until` has been
    // called `count` times more than before, or the launcher exited.
    bool step(const QString &title, const google::protobuf::Message *event, const std::string &until);
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kStepTimeoutMs);

    QString m_launcherPath;
    TestFrontEnd m_frontEnd;
    // Built from m_frontEnd, so m_frontEnd must stay declared above it: members are initialised in
    // declaration order.
    testsupport::LauncherProcess m_launcher{m_frontEnd};
    // Index of the first call in m_frontEnd.calls() that has not been printed yet; it only grows,
    // so each call is printed once.
    size_t m_printed = 0;
    int m_stepNumber = 0;
};

// Polls condition, printing new calls and running Qt events for up to 20 ms between polls; on
// success it prints once more, so calls that arrived together with the awaited one are shown; on
// timeout it returns false without that last print.
bool Simulator::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        printNewCalls();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    printNewCalls();
    return true;
}

void Simulator::printNewCalls()
{
    // Works on a snapshot of all calls so far and prints from m_printed onward.
    const auto calls = m_frontEnd.calls();
    for (; m_printed < calls.size(); ++m_printed) {
        const auto &call = calls[m_printed];
        if (call.method == "events") {
            print(QStringLiteral("   bridge → front-end: opens the event stream for %1 event types")
                      .arg(call.as<mirel::EventsRequest>().types_size()));
            continue;
        }
        if (call.method == "updateCheck") {
            print(QStringLiteral("   bridge → front-end: updateCheck, the receipt:"));
            printReceipt(call.as<mirel::Check>());
            continue;
        }
        if (call.method == "getItemQuantity") {
            // The picture goes as base64 text: show its size, not the text.
            mirel::GetItemQuantityRequest request = call.as<mirel::GetItemQuantityRequest>();
            // The picture's length is kept, then the data is cleared from this copy, so the JSON
            // line stays short.
            const size_t picture = request.image().data().size();
            request.mutable_image()->clear_data();
            print(QStringLiteral("   bridge → front-end: getItemQuantity %1, with a picture of %2 base64 characters")
                      .arg(json(request))
                      .arg(picture));
            continue;
        }
        // Every other call is printed as its method and JSON body; only addItemResult also prints
        // fields left at their defaults.
        print(QStringLiteral("   bridge → front-end: %1 %2")
                  .arg(QString::fromStdString(call.method), json(*call.request, call.method == "addItemResult")));
    }
}

bool Simulator::step(const QString &title, const google::protobuf::Message *event, const std::string &until)
{
    print(QString());
    print(QStringLiteral("%1. %2").arg(++m_stepNumber).arg(title));
    // The count of `until` calls is taken before the event goes out, so only a call made after the
    // push can end the wait.
    const size_t before = m_frontEnd.calls(until).size();
    if (event) {
        mirel::Event wrapped;
        wrapped.mutable_body()->PackFrom(*event);
        print(QStringLiteral("   front-end → bridge: %1 %2")
                  .arg(QString::fromStdString(event->GetDescriptor()->name()), json(*event))
                  .replace(QLatin1String(kAttendantCard), QStringLiteral("***")));
        m_frontEnd.pushEvent(*event);
    }
    const bool ok = waitFor([&] { return m_frontEnd.calls(until).size() > before; });
    if (!ok)
        print(QStringLiteral("   !! no %1 from the bridge").arg(QString::fromStdString(until)));
    return ok;
}

// Writes the checkout's users, menu, goods and a picture into the host tree, then saves an open
// three-line receipt so the launcher starts with it on disk; only the save's result decides the
// return value.
bool Simulator::prepareHost()
{
    // The checkout's attendant (who logs in with the barcode of a card) and
    // the attendant's menu.
    m_launcher.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/20-checkout.ini"),
                             QStringLiteral("[Tavro.users]\n"
                                            "Анна Смирнова=%1\n"
                                            "[Tavro.menu.1]\n"
                                            "title=Меню кассира\n"
                                            "item1=Отчёт без гашения|36\n"
                                            "item2=Служебные операции|COMMAND_MENU|id=2\n")
                                 .arg(QString::fromLatin1(kAttendantCard))
                                 .toUtf8());

    // What the checkout sells: goods scanned as they are, goods whose
    // quantity the customer is asked for, with their picture, and goods
    // that are weighed.
    m_launcher.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/30-goods.ini"),
                             QStringLiteral("[Tavro.goods.1001]\n"
                                            "name=Сок яблочный 1 л\n"
                                            "barcodes=%1\n"
                                            "price=119.90\n"
                                            "[Tavro.goods.1002]\n"
                                            "name=Яйца куриные С1\n"
                                            "barcodes=%2\n"
                                            "price=12.30\n"
                                            "askQuantity=true\n"
                                            "picture=eggs.png\n"
                                            "[Tavro.goods.42]\n"
                                            "name=Яблоки Гала\n"
                                            "barcodes=2000000000428\n"
                                            "price=149.00\n"
                                            "unit=кг\n"
                                            "weighed=true\n")
                                 .arg(QString::fromLatin1(kPieceGoods), QString::fromLatin1(kAskedGoods))
                                 .toUtf8());
    // The picture is the PNG file signature followed by plain text.
    m_launcher.writeHostFile(QStringLiteral("/bellmora/cash/data/pictures/eggs.png"),
                             QByteArray("\x89PNG\r\n\x1a\n(a picture of eggs)"));

    // The receipt that a run killed in the middle of a sale left open.
    SaleDocument document;
    document.setStatus(EDocument::OPEN);
    QVector<QSharedPointer<TGoodsItem>> items;
    const struct { const char *name; double price; double quantity; bool weighed; } goods[] = {
        {"Молоко 3,2% 1 л", 89.90, 2, false},
        {"Яблоки Гала", 149.00, 1.254, true},
        {"Хлеб Бородинский", 52.50, 1, false},
    };
    int posnum = 0;
    double total = 0;
    for (const auto &g : goods) {
        QSharedPointer<TGoodsItem> item(new TGoodsItem);
        item->setPosnum(++posnum);
        item->setName(QString::fromUtf8(g.name));
        item->setPrice(g.price);
        item->setQuantity(g.quantity);
        // Each line's sum is rounded to hundredths: 149.00 × 1.254 = 186.846 becomes 186.85, 89.90
        // × 2 = 179.80, so total is 179.80 + 186.85 + 52.50 = 419.15.
        item->setSumb(qRound(g.price * g.quantity * 100) / 100.0);
        // The unit carries the weighed flag, so the apples are kept by weight in kilograms and the
        // rest as pieces.
        item->setTmcUnit(TmcUnit(g.weighed ? QStringLiteral("кг") : QStringLiteral("шт"), g.weighed));
        total += item->getSumb();
        items.append(item);
    }
    document.setGoodsItems(items);
    document.setTotal(total);
    bool saved = false;
    // The save is done through withHostRoot; saved stays false if it fails.
    m_launcher.withHostRoot([&] { saved = UnclosedDocumentLogic::save(document); });
    return saved;
}

bool Simulator::startLauncher()
{
    // The launcher's log goes into the throw-away host root, next to the files written above.
    return m_launcher.start(m_launcherPath, m_launcher.root() + QStringLiteral("/bridge-launcher.log"));
}

// Every step is joined with &&, so after the first failure the remaining steps are skipped; the
// wait for the launcher's exit still runs.
int Simulator::run()
{
    print(QStringLiteral("Front-end simulator on %1 (TLS, throw-away certificate authority)").arg(m_frontEnd.hostAddress()));
    if (!prepareHost()) {
        print(QStringLiteral("cannot prepare the host tree"));
        return 1;
    }
    print(QStringLiteral("Host tree of the stand-in core: %1 (a receipt left open by an earlier run is on disk)")
              .arg(m_launcher.root()));
    if (!startLauncher()) {
        print(QStringLiteral("cannot start %1").arg(m_launcherPath));
        return 1;
    }
    // Dialogs are answered as a customer would: OK.
    mirel::ChoiceReply yes;
    yes.set_result(true);
    m_frontEnd.setReply("choice", yes);

    // No event is pushed: the launcher opens the event stream on its own, and the step waits for
    // that events call.
    bool ok = step(QStringLiteral("bridge-launcher starts and opens the event stream"), nullptr, "events");

    mirel::EvInit init;
    init.set_lang("ru");
    ok = ok && step(QStringLiteral("Start handshake: the restored receipt, then the checkout's identity"), &init,
                    "initComplete");

    mirel::EvAuth auth;
    auth.set_input(kAttendantCard);
    auth.set_source(mirel::SCANNER);
    ok = ok && step(QStringLiteral("The attendant logs in with a card"), &auth, "authResult");

    mirel::EvGetMenu menu;
    menu.set_id(1);
    ok = ok && step(QStringLiteral("The attendant's menu"), &menu, "getMenuResult");

    mirel::EvAction report;
    mirel::Arg *command = report.add_args();
    command->set_name("command");
    command->set_value("36");
    ok = ok && step(QStringLiteral("A command from the menu: the core answers with a message, "
                                   "which the front-end acknowledges"),
                    &report, "actionResult");

    mirel::EvAddItem piece;
    piece.set_input(kPieceGoods);
    piece.set_source(mirel::SCANNER);
    ok = ok && step(QStringLiteral("The customer scans goods: they join the restored receipt"), &piece,
                    "addItemResult");

    // Set before the scan is pushed, so the getItemQuantity call that the scan causes finds this
    // answer.
    mirel::GetItemQuantityReply quantity;
    quantity.set_result(true);
    quantity.set_quantity(kAskedQuantity);
    m_frontEnd.setReply("getItemQuantity", quantity);
    // Copied from piece, so only the input differs and the source stays SCANNER.
    mirel::EvAddItem asked = piece;
    asked.set_input(kAskedGoods);
    ok = ok && step(QStringLiteral("Goods sold by the piece ask how many: the front-end answers %1")
                        .arg(kAskedQuantity),
                    &asked, "addItemResult");

    // The customer's scale weighs what is put on it: 0.850 kg.
    mirel::GetItemWeightReply weight;
    weight.set_result(true);
    // 850 is the value that printReceipt later shows as 0.850 kg.
    weight.set_quantity(850);
    m_frontEnd.setReply("getItemWeight", weight);
    mirel::EvAddItem apples;
    apples.set_input("2000000000428");
    apples.set_source(mirel::SCANNER);
    ok = ok && step(QStringLiteral("The customer scans weighed goods: the bridge asks the weight, "
                                   "the receipt gets 0.850 kg"),
                    &apples, "addItemResult");

    mirel::EvShutdown shutdown;
    ok = ok && step(QStringLiteral("Shutdown"), &shutdown, "shutdownComplete");

    // Waits for the process even after a failed step, so a launcher that hangs is reported and the
    // run returns 1.
    const bool exited = waitFor([&] { return m_launcher.process().state() == QProcess::NotRunning; });
    print(QString());
    if (!exited) {
        print(QStringLiteral("bridge-launcher did not exit"));
        return 1;
    }
    const QProcess &launcher = m_launcher.process();
    print(QStringLiteral("bridge-launcher exited with code %1").arg(launcher.exitCode()));
    // Success needs every step, a normal exit and exit code 0; anything else gives 1.
    return ok && launcher.exitStatus() == QProcess::NormalExit && launcher.exitCode() == 0 ? 0 : 1;
}

} // namespace

// Returns 2 for wrong usage, apart from the 1 that run returns for a failed session; the
// QCoreApplication exists before the Simulator so its Qt objects have an application.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH-TO-BRIDGE-LAUNCHER\n", argv[0]);
        return 2;
    }
    Simulator simulator(QString::fromLocal8Bit(argv[1]));
    return simulator.run();
}
