// frontend-simulator: a small self-checkout front-end for the demo. It
// serves mirel.Api over TLS on 127.0.0.1, prepares a throw-away host tree
// for the stand-in core, starts the real bridge-launcher against itself,
// plays a whole sale and a return from its receipt, and prints what the
// front-end sees: every call in order, the dialogs it answers and every
// mirrored receipt as a table. Any step that does not end as the script
// expects stops the play, shuts the launcher down and fails the program.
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
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

using testsupport::TestFrontEnd;

namespace {

constexpr int kStepTimeoutMs = 20000;
constexpr char kPieceGoods[] = "4600000000011";
constexpr char kAskedGoods[] = "4600000000035";
constexpr char kWeighedGoods[] = "2000000000428";
constexpr char kMarkedGoods[] = "4600000000017";
// The pack's DataMatrix: GTIN 04600000000017, serial, crypto tail.
constexpr char kMark[] = "0104600000000017215Xk!qz\x1d" "91EE06\x1d" "92abcd";
constexpr char kDeclinedCard[] = "4000000000000002";
constexpr int kAskedQuantity = 6;
constexpr int kChangedQuantity = 10;
constexpr int kWeightGrams = 850;
// The receipt's number in the shift, then the text of its fiscal QR code.
// The customer brings the number back to return goods.
constexpr char kReceiptMask[] = "{fiscalinfo.number};t={fiscalinfo.dateTime:yyyyMMddTHHmm}&s={fiscalinfo.sum:.2}"
                                "&fn={fiscalinfo.fn}&i={fiscalinfo.fd}&fp={fiscalinfo.fp}&n={fiscalinfo.operation}";

// everyField: also the fields left at their defaults (an answer's OK).
QString json(const google::protobuf::Message &message, bool everyField = false)
{
    std::string text;
    google::protobuf::util::JsonPrintOptions options;
    options.preserve_proto_field_names = true;
    options.always_print_primitive_fields = everyField;
    (void)google::protobuf::util::MessageToJsonString(message, &text, options);
    return QString::fromStdString(text);
}

QString money(qint64 hundredths)
{
    return QStringLiteral("%1%2.%3")
        .arg(hundredths < 0 ? "-" : "")
        .arg(qAbs(hundredths) / 100)
        .arg(qAbs(hundredths) % 100, 2, 10, QLatin1Char('0'));
}

QString amount(int quantity, int weight)
{
    return weight != 0 ? QStringLiteral("%1 kg").arg(weight / 1000.0, 0, 'f', 3) : QString::number(quantity);
}

void print(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printReceipt(const mirel::Check &check)
{
    // The column of the quantities chosen for a return, once there are any.
    bool returning = false;
    for (const auto &p : check.positions())
        returning = returning || p.returnquantity() != 0 || p.returnweight() != 0;
    const QString returnTop = returning ? QStringLiteral("┬──────────") : QString();
    const QString returnMiddle = returning ? QStringLiteral("┼──────────") : QString();
    const QString returnBottom = returning ? QStringLiteral("┴──────────") : QString();
    print(QStringLiteral("      ┌────┬──────────────────────────────┬──────────┬──────────┬──────────%1┐").arg(returnTop));
    print(QStringLiteral("      │  # │ %1 │ %2 │ %3 │ %4 │%5")
              .arg("Name", -28).arg("Quantity", 8).arg("Price", 8).arg("Sum", 8)
              .arg(returning ? QStringLiteral(" %1 │").arg("Returned", 8) : QString()));
    print(QStringLiteral("      ├────┼──────────────────────────────┼──────────┼──────────┼──────────%1┤").arg(returnMiddle));
    for (const auto &p : check.positions()) {
        print(QStringLiteral("      │ %1 │ %2 │ %3 │ %4 │ %5 │%6")
                  .arg(p.id(), 2)
                  .arg(QString::fromStdString(p.name()).left(28), -28)
                  .arg(amount(p.quantity(), p.weight()), 8)
                  .arg(money(p.price()), 8)
                  .arg(money(p.sum()), 8)
                  .arg(returning ? QStringLiteral(" %1 │").arg(p.returnquantity() == 0 && p.returnweight() == 0
                                                                   ? QString()
                                                                   : amount(p.returnquantity(), p.returnweight()),
                                                               8)
                                 : QString()));
    }
    print(QStringLiteral("      └────┴──────────────────────────────┴──────────┴──────────┴──────────%1┘").arg(returnBottom));
    for (const auto &payment : check.payments())
        print(QStringLiteral("        paid: %1 %2").arg(QString::fromStdString(payment.name()), money(payment.sum())));
    const qint64 change = check.paid() - check.total();
    print(QStringLiteral("        total %1, discount %2, paid %3%4, payment kinds on offer %5")
              .arg(money(check.total()), money(check.discount()), money(check.paid()))
              .arg(check.paid() != 0 && change > 0 ? QStringLiteral(", change %1").arg(money(change)) : QString())
              .arg(check.paymenttypes_size()));
}

// A copy of `request` without the picture data it carries (base64 text of
// pictures is long), and how long that data was.
std::unique_ptr<google::protobuf::Message> withoutPicture(const google::protobuf::Message &request, size_t *length)
{
    std::unique_ptr<google::protobuf::Message> copy(request.New());
    copy->CopyFrom(request);
    *length = 0;
    const auto *imageField = copy->GetDescriptor()->FindFieldByName("image");
    if (!imageField || imageField->message_type() != mirel::Image::descriptor()
        || !copy->GetReflection()->HasField(*copy, imageField))
        return copy;
    auto *image = static_cast<mirel::Image *>(copy->GetReflection()->MutableMessage(copy.get(), imageField));
    *length = image->data().size();
    image->clear_data();
    return copy;
}

// The `result` of a result call, when it has one of type mirel.Result.
bool resultOf(const google::protobuf::Message &request, mirel::Result *result)
{
    const auto *field = request.GetDescriptor()->FindFieldByName("result");
    if (!field || field->enum_type() != mirel::Result_descriptor())
        return false;
    *result = mirel::Result(request.GetReflection()->GetEnumValue(request, field));
    return true;
}

class Simulator
{
public:
    explicit Simulator(const QString &launcherPath) : m_launcherPath(launcherPath) {}

    int run();

private:
    using Request = std::shared_ptr<const google::protobuf::Message>;

    bool prepareHost();
    // The scripted session; false at the first step that went wrong.
    bool playSale();
    bool playReturn();
    // The dialogs of `method` get `reply`; `shown` tells briefly what the
    // front-end answered, printed under each such call.
    void answer(const std::string &method, const google::protobuf::Message &reply, const QString &shown);
    // Prints the calls that arrived since the last look.
    void printNewCalls();
    // Pushes `event` (if any) and waits for the next call of `until`; it
    // must carry `expected` as its result when it has one. Returns that
    // call, or null when it did not come in time or ended otherwise.
    Request step(const QString &title, const google::protobuf::Message *event, const std::string &until,
                 mirel::Result expected = mirel::OK);
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kStepTimeoutMs);
    // The receipt as last mirrored; empty before the first.
    mirel::Check receipt() const;
    // The id of the receipt's first position named `name`, 0 when none.
    int positionId(const char *name) const;

    QString m_launcherPath;
    TestFrontEnd m_frontEnd;
    testsupport::LauncherProcess m_launcher{m_frontEnd};
    std::map<std::string, QString> m_answers; // touched on the main thread only
    size_t m_printed = 0;
    int m_stepNumber = 0;
    QString m_saleNumber;    // the closed sale's number, from its barcode
    QStringList m_soldGoods; // the closed sale's positions, by name
};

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

void Simulator::answer(const std::string &method, const google::protobuf::Message &reply, const QString &shown)
{
    m_frontEnd.setReply(method, reply);
    m_answers[method] = shown;
}

mirel::Check Simulator::receipt() const
{
    const auto mirrors = m_frontEnd.calls("updateCheck");
    return mirrors.empty() ? mirel::Check() : mirrors.back().as<mirel::Check>();
}

int Simulator::positionId(const char *name) const
{
    const mirel::Check check = receipt();
    for (const auto &p : check.positions()) {
        if (p.name() == name)
            return p.id();
    }
    return 0;
}

void Simulator::printNewCalls()
{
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
        size_t picture = 0;
        const auto shown = withoutPicture(*call.request, &picture);
        print(QStringLiteral("   bridge → front-end: %1 %2%3")
                  .arg(QString::fromStdString(call.method), json(*shown, call.method.size() > 6
                                                                             && call.method.substr(call.method.size() - 6) == "Result"))
                  .arg(picture ? QStringLiteral(", with a picture of %1 base64 characters").arg(picture) : QString()));
        const auto answered = m_answers.find(call.method);
        if (answered != m_answers.end())
            print(QStringLiteral("      front-end answers: %1").arg(answered->second));
    }
}

Simulator::Request Simulator::step(const QString &title, const google::protobuf::Message *event,
                                   const std::string &until, mirel::Result expected)
{
    print(QString());
    print(QStringLiteral("%1. %2").arg(++m_stepNumber).arg(title));
    const size_t before = m_frontEnd.calls(until).size();
    if (event) {
        print(QStringLiteral("   front-end → bridge: %1 %2")
                  .arg(QString::fromStdString(event->GetDescriptor()->name()), json(*event)));
        m_frontEnd.pushEvent(*event);
    }
    if (!waitFor([&] { return m_frontEnd.calls(until).size() > before; })) {
        print(QStringLiteral("   !! no %1 from the bridge").arg(QString::fromStdString(until)));
        return nullptr;
    }
    const Request call = m_frontEnd.calls(until).at(before).request;
    mirel::Result result = mirel::OK;
    if (resultOf(*call, &result) && result != expected) {
        print(QStringLiteral("   !! %1 ended %2, the script expects %3")
                  .arg(QString::fromStdString(until), QString::fromStdString(mirel::Result_Name(result)),
                       QString::fromStdString(mirel::Result_Name(expected))));
        return nullptr;
    }
    return call;
}

bool Simulator::prepareHost()
{
    // What the checkout sells and how it is paid for (the README's formats):
    // goods scanned as they are, goods whose quantity the customer is asked
    // for (with their picture), weighed goods, marked goods whose mark the
    // core asks; cash and bank cards, one card that the bank declines; the
    // fiscal register that closes receipts.
    const bool written = m_launcher.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/30-shop.ini"),
                                                  QStringLiteral(R"([Tavro.goods.1001]
name=Сок яблочный 1 л
barcodes=%1
price=119.90
[Tavro.goods.1002]
name=Яйца куриные С1
barcodes=%2
price=12.30
askQuantity=true
picture=eggs.png
[Tavro.goods.42]
name=Яблоки Гала
barcodes=%3
price=149.00
unit=кг
weighed=true
[Tavro.goods.50]
name=Сигареты
barcodes=%4
price=150
type=7

[DravoMirel]
creditCode=2
paymentFailCustomerCodes=05
[PaymentFailMessages]
05=Недостаточно средств на карте

[Tavro.tenders]
default=1
card=2
[Tavro.tenders.1]
name=Наличные
type=1
[Tavro.tenders.2]
name=Банковская карта
type=2
processing=true
terminal=card
operation=10
[Tavro.declinedCards.%5]
answerCode=05
message=Недостаточно средств

[Tavro.fiscal]
register=1
shift=12
lastDocument=41
fn=9999078900012345
regNumber=0000000001012345
[Tavro.fiscal.cash]
1=1000
)")
                                                      .arg(QString::fromLatin1(kPieceGoods), QString::fromLatin1(kAskedGoods),
                                                           QString::fromLatin1(kWeighedGoods),
                                                           QString::fromLatin1(kMarkedGoods),
                                                           QString::fromLatin1(kDeclinedCard))
                                                      .toUtf8())
        && m_launcher.writeHostFile(QStringLiteral("/bellmora/cash/data/pictures/eggs.png"),
                                    QByteArray("\x89PNG\r\n\x1a\n(a picture of eggs)"));
    if (!written)
        return false;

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
        item->setSumb(qRound(g.price * g.quantity * 100) / 100.0);
        item->setTmcUnit(TmcUnit(g.weighed ? QStringLiteral("кг") : QStringLiteral("шт"), g.weighed));
        total += item->getSumb();
        items.append(item);
    }
    document.setGoodsItems(items);
    document.setTotal(total);
    bool saved = false;
    m_launcher.withHostRoot([&] { saved = UnclosedDocumentLogic::save(document); });
    return saved;
}

bool Simulator::playSale()
{
    if (!step(QStringLiteral("bridge-launcher starts and opens the event stream"), nullptr, "events"))
        return false;
    mirel::EvInit init;
    init.set_lang("ru");
    if (!step(QStringLiteral("Start handshake: the receipt left open by an earlier run, then the checkout's identity"),
              &init, "initComplete"))
        return false;

    mirel::EvAddItem scan;
    scan.set_source(mirel::SCANNER);
    scan.set_input(kPieceGoods);
    if (!step(QStringLiteral("The customer scans goods: they join the restored receipt"), &scan, "addItemResult"))
        return false;

    mirel::GetItemQuantityReply quantity;
    quantity.set_result(true);
    quantity.set_quantity(kAskedQuantity);
    answer("getItemQuantity", quantity, QStringLiteral("%1 pieces").arg(kAskedQuantity));
    scan.set_input(kAskedGoods);
    if (!step(QStringLiteral("Goods sold by the piece ask how many"), &scan, "addItemResult"))
        return false;

    // The customer's scale weighs what is put on it.
    mirel::GetItemWeightReply weight;
    weight.set_result(true);
    weight.set_quantity(kWeightGrams);
    answer("getItemWeight", weight, QStringLiteral("the scale weighs %1 kg").arg(kWeightGrams / 1000.0, 0, 'f', 3));
    scan.set_input(kWeighedGoods);
    if (!step(QStringLiteral("Weighed goods: the bridge asks the weight"), &scan, "addItemResult"))
        return false;

    mirel::InputReply mark;
    mark.set_result(true);
    mark.set_input(kMark);
    mark.set_rawdata(kMark);
    mark.set_source(mirel::SCANNER);
    answer("input", mark, QStringLiteral("the customer scans the pack's DataMatrix"));
    scan.set_input(kMarkedGoods);
    if (!step(QStringLiteral("Marked goods: the core asks their marking code"), &scan, "addItemResult"))
        return false;

    mirel::EvChangeQuantity change;
    change.set_id(positionId("Яйца куриные С1"));
    change.set_quantity(kChangedQuantity);
    if (!step(QStringLiteral("The customer takes %1 eggs instead").arg(kChangedQuantity), &change,
              "changeQuantityResult"))
        return false;

    mirel::EvRemoveItem remove;
    remove.set_type(mirel::Check::POSITION);
    remove.set_id(positionId("Хлеб Бородинский"));
    if (!step(QStringLiteral("The customer puts the bread back"), &remove, "removeItemResult"))
        return false;

    const mirel::EvSubtotal subtotal;
    if (!step(QStringLiteral("Subtotal: on to payment"), &subtotal, "subtotalResult"))
        return false;

    mirel::EvAddPayment card;
    card.mutable_type()->set_type(mirel::Check::Payment::BANKCARD);
    card.set_input(kDeclinedCard);
    card.set_source(mirel::MSR);
    if (!step(QStringLiteral("A bank card: the bank declines it"), &card, "addPaymentResult", mirel::ERROR))
        return false;

    // A banknote more than what is due: the change comes back.
    const qint64 due = receipt().total() - receipt().paid();
    mirel::EvAddPayment cash;
    cash.mutable_type()->set_type(mirel::Check::Payment::CASH);
    cash.set_sum((due / 100000 + 1) * 100000);
    if (!step(QStringLiteral("Cash instead, with change"), &cash, "addPaymentResult"))
        return false;

    const mirel::Check sold = receipt();
    for (const auto &p : sold.positions())
        m_soldGoods << QString::fromStdString(p.name());
    mirel::EvClose close;
    close.set_barcodemask(kReceiptMask);
    const Request closed = step(QStringLiteral("The receipt is closed in the fiscal register; the front-end prints "
                                               "the barcode made by its mask"),
                                &close, "closeResult");
    if (!closed)
        return false;
    const std::string &barcode = static_cast<const mirel::CloseResultRequest &>(*closed).barcode();
    m_saleNumber = QString::fromStdString(barcode.substr(0, barcode.find(';')));
    if (barcode.find(';') == std::string::npos || m_saleNumber.toInt() <= 0) {
        print(QStringLiteral("   !! no receipt number in the barcode"));
        return false;
    }
    return true;
}

bool Simulator::playReturn()
{
    mirel::TextInputReply number;
    number.set_result(true);
    number.set_input(m_saleNumber.toStdString());
    number.set_source(mirel::KEYBOARD);
    answer("textInput", number, QStringLiteral("the customer types %1, the number on the receipt").arg(m_saleNumber));
    const mirel::EvReturn start;
    if (!step(QStringLiteral("The customer comes back to return goods: the core asks for the sale receipt"), &start,
              "returnResult"))
        return false;
    QStringList offered;
    const mirel::Check offer = receipt();
    for (const auto &p : offer.positions())
        offered << QString::fromStdString(p.name());
    if (offered != m_soldGoods) {
        print(QStringLiteral("   !! the return offers %1, not the receipt just closed (%2)")
                  .arg(offered.join(", "), m_soldGoods.join(", ")));
        return false;
    }

    mirel::EvReturnSelect select;
    select.set_type(mirel::EvReturnSelect::INPUT);
    select.set_input(kWeighedGoods);
    if (!step(QStringLiteral("The customer scans the apples to return them"), &select, "returnSelectResult"))
        return false;

    const mirel::EvReturnSelected selected;
    if (!step(QStringLiteral("The choice is confirmed: the return holds the apples"), &selected,
              "returnSelectedResult"))
        return false;
    if (receipt().positions_size() != 1) {
        print(QStringLiteral("   !! the return holds %1 positions").arg(receipt().positions_size()));
        return false;
    }

    mirel::EvAddPayment cash;
    cash.mutable_type()->set_type(mirel::Check::Payment::CASH);
    cash.set_sum(receipt().total() - receipt().paid());
    if (!step(QStringLiteral("The money goes back in cash"), &cash, "addPaymentResult"))
        return false;
    mirel::EvClose close;
    close.set_barcodemask(kReceiptMask);
    return step(QStringLiteral("The return is closed in the fiscal register (operation 2 in its barcode)"), &close,
                "closeResult")
        != nullptr;
}

int Simulator::run()
{
    print(QStringLiteral("Front-end simulator on %1 (TLS, throw-away certificate authority)").arg(m_frontEnd.hostAddress()));
    if (!prepareHost()) {
        print(QStringLiteral("cannot prepare the host tree"));
        return 1;
    }
    print(QStringLiteral("Host tree of the stand-in core: %1 (a receipt left open by an earlier run is on disk)")
              .arg(m_launcher.root()));
    if (!m_launcher.start(m_launcherPath, m_launcher.root() + QStringLiteral("/bridge-launcher.log"))) {
        print(QStringLiteral("cannot start %1").arg(m_launcherPath));
        return 1;
    }
    mirel::ChoiceReply yes;
    yes.set_result(true);
    answer("choice", yes, QStringLiteral("yes"));

    const bool played = playSale() && playReturn();
    if (!played) {
        // The host tree goes with this program: show the log's end now.
        print(QStringLiteral("   !! the script stops here; the end of the launcher's log:"));
        QFile log(m_launcher.root() + QStringLiteral("/bridge-launcher.log"));
        if (log.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
            for (const QString &line : lines.mid(qMax(0, lines.size() - 20)))
                print(QStringLiteral("      %1").arg(line));
        }
    }

    // A launcher that has gone already cannot answer a shutdown.
    const mirel::EvShutdown shutdown;
    const bool shutDown = m_launcher.process().state() != QProcess::NotRunning
        && step(QStringLiteral("Shutdown"), &shutdown, "shutdownComplete") != nullptr;
    const bool exited = waitFor([&] { return m_launcher.process().state() == QProcess::NotRunning; });
    print(QString());
    if (!exited) {
        print(QStringLiteral("bridge-launcher did not exit"));
        return 1;
    }
    const QProcess &launcher = m_launcher.process();
    print(QStringLiteral("bridge-launcher exited with code %1").arg(launcher.exitCode()));
    return played && shutDown && launcher.exitStatus() == QProcess::NormalExit && launcher.exitCode() == 0 ? 0 : 1;
}

} // namespace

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
