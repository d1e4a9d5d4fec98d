// libFuzzer target: arbitrary front-end events (any type URL, any body) and
// arbitrary replies to the dialog calls they cause, through the bridge and
// the stand-in core.
//
// One input is a list of records, each a kind byte, a 16-bit little-endian
// length and that many bytes (fewer at the end of the input):
//   kind 0..32   an event of that Ev type (kEventTypes), the bytes its body;
//   kind 33..63  an event whose type URL is the bytes up to the first zero
//                byte, and the body the rest;
//   kind 64..    the next reply to a dialog call: (kind - 64) % 4 chooses its
//                status (OK, CANCELLED, UNAVAILABLE, INTERNAL), the bytes are
//                parsed into the reply of whichever dialog call takes it.
// Events go to the bridge in order, as the stream hands them over; replies
// answer the dialog calls in the order the calls come. A dialog call that
// finds no reply left is cancelled, as by a customer who walked away.
//
// Every input gets a fresh core (its own host tree with a small shop) and a
// fresh bridge; the TLS front-end on loopback is started once per process.
//
// Run with --write-seeds=DIR to write the seed corpus (valid messages) and exit.
#include <application.h>
#include <bridgefixture.h>
#include <corefixture.h>
#include <logcapture.h>
#include <testcertificates.h>
#include <testfrontend.h>
#include <wait.h>

#include <config.h>
#include <singleton.h>

#include "check.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"
#include "misc.pb.h"

#include <google/protobuf/stubs/logging.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The 33 event types of the stream, in the order of the kind byte.
const char *const kEventTypes[] = {
    "EvAddItem", "EvSubtotal", "EvBackToForming", "EvAddPayment", "EvClose", "EvRemoveItem",
    "EvChangeQuantity", "EvCancelCheck", "EvSetCustomerAddress", "EvCheckItems", "EvReturn",
    "EvReturnSelect", "EvReturnSelected", "EvInit", "EvFailure", "EvAuth", "EvGetProduct", "EvAction",
    "EvAccessTest", "EvShutdown", "EvGetPickList", "EvCustomerLang", "EvGetCashBalance",
    "EvMoneyOperation", "EvCustomerMode", "EvUpdateTable", "EvGetMenu", "EvTrainingMode", "EvMode",
    "EvPrint", "EvCanOpenCheck", "EvSaleCertificate", "EvSearchImage",
};
constexpr int kEventTypeCount = int(sizeof kEventTypes / sizeof *kEventTypes);
constexpr int kReplyKind = 64;
const std::string kTypeUrlPrefix = "type.googleapis.com/mirel.";

// The calls that wait for the front-end's answer.
const char *const kDialogMethods[] = {
    "message", "choice", "multiChoice", "input", "textInput", "text", "table", "getItemQuantity",
    "getItemWeight", "editCheck", "getPaymentQr", "showPaymentQr", "pickList", "customerAddress",
    "payWithBonus", "identifyClient",
};
// Bounds one input's work, so that an input cannot keep a dialog loop going.
constexpr int kMaxEvents = 24;
constexpr int kMaxDialogCalls = 64;

const grpc::StatusCode kReplyStatuses[] = {grpc::StatusCode::OK, grpc::StatusCode::CANCELLED,
                                           grpc::StatusCode::UNAVAILABLE, grpc::StatusCode::INTERNAL};

const char kShop[] = R"([DravoMirel]
taraCatalog = 900
requestDiscountCatalogId = 700
creditCode = 2
certificateCode = 4
askNotPrintCheck = true
[Tavro.users]
Иванова = 1234
[Tavro.menu.1]
title = Меню
item1 = Отчёт|36
item2 = Возврат|7
item3 = Смены|215
item4 = Отчёты|216
item5 = Подбор|PICK_GOODS|group=bakery
[Tavro.goods.1001]
name = Хлеб белый
barcodes = 4600000000011
price = 45.50
picture = bread.png
pickListGroup = bakery
[Tavro.goods.1002]
name = Яйца
barcodes = 4600000000035
price = 12.30
askQuantity = true
[Tavro.goods.1004]
name = Батарейка
barcodes = 4600000000059
price = 99
askQuantityWhenTyped = true
[Tavro.goods.42]
name = Яблоки
barcodes = 2000000000428
price = 89.90
unit = кг
weighed = true
[Tavro.goods.43]
name = Огурцы
barcodes = 2000000000435
price = 100
unit = кг
weighed = true
taraMode = 1
[Tavro.goods.901]
name = Лоток
taraCapacity = 0.2
catalogues = 900
[Tavro.goods.50]
name = Сигареты
barcodes = 4600000000017
price = 150
type = 7
[Tavro.goods.51]
name = Сыр
barcodes = 4600000000024
price = 500
unit = кг
weighed = true
type = 7
[Tavro.goods.60]
name = Шоколад
barcodes = 4600000000031
price = 200
catalogues = 700
indexPrices = 1:200:Обычная, 2:180:По карте
[Tavro.goods.900]
name = Пакет
barcodes = 2900000000009
price = 5
[Tavro.discount.DISC15]
percent = 15
[Tavro.weightBarcodes]
prefixes = 21
[Tavro.cards.7770001]
name = Анна
phone = +7 900 123-45-67
paymentCode = PAY-1
kind = bonus
balance = 150.5
[Tavro.cards.7770003]
verifyError = Карта не проверена
[Tavro.coupons.SALE10]
campaign = Скидка
[Tavro.picklist.bakery]
name = Выпечка
[Tavro.tenders]
default = 1
card = 2
[Tavro.tenders.1]
name = Наличные
type = 1
[Tavro.tenders.2]
name = Карта
type = 2
processing = true
terminal = card
operation = 10
[Tavro.tenders.5]
name = СБП
type = 2
processing = true
terminal = qr
approveAfter = 1
[Tavro.tenders.4]
name = Сертификат
type = 4
operation = 3
[Tavro.declinedCards.4000000000000002]
answerCode = 05
message = Недостаточно средств
[Tavro.certificates.777]
balance = 500.00
spendable = true
[Tavro.documents]
seed = 12
perShift = 5
)";

struct Reply
{
    grpc::StatusCode status = grpc::StatusCode::OK;
    std::string bytes;
};

// What the dialog handlers answer with; filled per input, taken on the
// front-end's threads.
struct Replies
{
    std::mutex mutex;
    std::deque<Reply> queue; // guarded by mutex
    int taken = 0;           // guarded by mutex

    grpc::Status answer(google::protobuf::Message *reply)
    {
        Reply next;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty() || ++taken > kMaxDialogCalls)
                return grpc::Status(grpc::StatusCode::CANCELLED, "no answer");
            next = std::move(queue.front());
            queue.pop_front();
        }
        if (next.status != grpc::StatusCode::OK)
            return grpc::Status(next.status, "fuzz");
        // A reply that does not parse is sent as far as it parsed.
        reply->ParseFromString(next.bytes);
        return grpc::Status::OK;
    }

    void reset(std::deque<Reply> replies)
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue = std::move(replies);
        taken = 0;
    }
};

struct Process
{
    Application *app = nullptr;
    testsupport::TestFrontEnd *frontEnd = nullptr;
    testsupport::LogCapture *log = nullptr;
    Replies replies;
};
Process *process = nullptr; // lives until exit: the fuzzer never returns

struct Input
{
    std::vector<mirel::Event> events;
    std::deque<Reply> replies;
};

Input decode(const uint8_t *data, size_t size)
{
    Input input;
    size_t at = 0;
    while (at < size && int(input.events.size()) < kMaxEvents) {
        const int kind = data[at++];
        size_t length = 0;
        if (at < size)
            length = data[at++];
        if (at < size)
            length |= size_t(data[at++]) << 8;
        length = std::min(length, size - at);
        std::string bytes(reinterpret_cast<const char *>(data + at), length);
        at += length;

        if (kind >= kReplyKind) {
            input.replies.push_back({kReplyStatuses[(kind - kReplyKind) % 4], std::move(bytes)});
            continue;
        }
        mirel::Event event;
        if (kind < kEventTypeCount) {
            event.mutable_body()->set_type_url(kTypeUrlPrefix + kEventTypes[kind]);
            event.mutable_body()->set_value(std::move(bytes));
        } else {
            const size_t zero = bytes.find('\0');
            event.mutable_body()->set_type_url(bytes.substr(0, zero));
            event.mutable_body()->set_value(zero == std::string::npos ? std::string() : bytes.substr(zero + 1));
        }
        input.events.push_back(std::move(event));
    }
    return input;
}

// --- the seed corpus

void appendRecord(std::string &out, int kind, const std::string &bytes)
{
    out.push_back(char(kind));
    out.push_back(char(bytes.size() & 0xff));
    out.push_back(char(bytes.size() >> 8));
    out += bytes;
}

int kindOf(const google::protobuf::Message &event)
{
    for (int i = 0; i < kEventTypeCount; ++i) {
        if (event.GetDescriptor()->name() == kEventTypes[i])
            return i;
    }
    std::abort();
}

struct Seed
{
    std::string bytes;
    Seed &event(const google::protobuf::Message &body)
    {
        appendRecord(bytes, kindOf(body), body.SerializeAsString());
        return *this;
    }
    Seed &reply(const google::protobuf::Message &reply, int status = 0)
    {
        appendRecord(bytes, kReplyKind + status, reply.SerializeAsString());
        return *this;
    }
};

mirel::EvAddItem item(const std::string &input, mirel::EvAddItem::ItemType type = mirel::EvAddItem::UNDEFINED)
{
    mirel::EvAddItem event;
    event.set_input(input);
    event.set_itemtype(type);
    event.set_source(mirel::SCANNER);
    return event;
}

mirel::EvAddPayment payment(int code, qint64 sum, const std::string &input = std::string())
{
    mirel::EvAddPayment event;
    event.mutable_type()->set_code(code);
    event.set_sum(sum);
    event.set_input(input);
    return event;
}

mirel::EvAction command(const std::string &name)
{
    mirel::EvAction event;
    auto *arg = event.add_args();
    arg->set_name("command");
    arg->set_value(name);
    return event;
}

template <typename Reply>
Reply yes()
{
    Reply reply;
    reply.set_result(true);
    return reply;
}

std::vector<Seed> seeds()
{
    mirel::GetItemQuantityReply quantity;
    quantity.set_result(true);
    quantity.set_quantity(3);
    mirel::GetItemWeightReply weight;
    weight.set_result(true);
    weight.set_quantity(1250);
    mirel::InputReply mark;
    mark.set_result(true);
    mark.set_input("0104600000000017215Xk!qz\x1d" "91EE06\x1d" "92abcd");
    mark.set_source(mirel::SCANNER);
    mirel::InputReply discount = mark;
    discount.set_input("DISC15");
    mirel::MultiChoiceReply first;
    first.set_result(0);
    mirel::CustomerAddressReply address;
    address.set_input("shop@example.com");
    mirel::TableReply row = yes<mirel::TableReply>();
    row.set_number(1);
    mirel::PickListReply picked;
    picked.set_selected("1001");
    mirel::EvAuth login;
    login.set_input("1234");
    mirel::EvGetMenu menu;
    menu.set_id(1);
    mirel::EvMode mode;
    mode.set_mode(mirel::EvMode::MENU);
    auto *action = mode.add_actions();
    action->set_id("pay");
    action->set_command("SUBTOTAL");
    mirel::EvChangeQuantity change;
    change.set_id(1);
    change.set_quantity(2);
    mirel::EvRemoveItem remove;
    remove.set_id(1);
    mirel::EvClose close;
    close.set_barcodemask("%d");
    mirel::EvSetCustomerAddress customer;
    customer.set_address("+79001234567");
    mirel::EvGetPickList pickList;

    std::vector<Seed> result(18);
    result[0].event(mirel::EvInit());
    result[1].event(mirel::EvInit()).event(item("4600000000011")).event(item("9999"));
    result[2].event(item("4600000000035")).reply(quantity).event(item("2000000000428")).reply(weight);
    result[3].event(item("2000000000435")).reply(weight).reply(first);
    result[4].event(item("4600000000024")).reply(mark).reply(weight).event(item("4600000000017")).reply(mark);
    result[5].event(item("4600000000031")).reply(discount).event(mirel::EvSubtotal()).reply(first);
    result[6].event(item("7770001", mirel::EvAddItem::CARD)).event(item("SALE10", mirel::EvAddItem::COUPON))
        .event(item("2900000000009", mirel::EvAddItem::BAG)).event(item("79001234567", mirel::EvAddItem::CARDBYPHONE));
    result[7].event(item("4600000000011")).event(change).event(remove).event(mirel::EvCancelCheck());
    result[8].event(item("4600000000011")).event(mirel::EvSubtotal()).event(payment(1, 10000))
        .event(close).reply(yes<mirel::ChoiceReply>()).reply(address);
    result[9].event(item("4600000000011")).event(mirel::EvSubtotal()).event(payment(2, 4550, "4000000000000002"))
        .event(payment(5, 4550)).reply(mirel::GetPaymentQrReply()).event(payment(4, 4550, "777"));
    result[10].event(item("4600000000011")).event(mirel::EvSubtotal()).event(mirel::EvBackToForming())
        .event(customer).event(mirel::EvCheckItems());
    result[11].event(login).event(menu).event(mode).event(command("36")).reply(mirel::MessageReply());
    result[12].event(command("215")).reply(row).reply(row).reply(mirel::TextReply());
    result[13].event(mirel::EvReturn()).reply(mirel::TextInputReply()).reply(row).event(mirel::EvReturnSelect())
        .event(mirel::EvReturnSelected());
    result[14].event(pickList).event(command("PICK_GOODS")).reply(picked);
    result[15].event(mirel::EvGetCashBalance()).event(mirel::EvMoneyOperation()).event(mirel::EvCanOpenCheck())
        .event(mirel::EvSaleCertificate()).event(mirel::EvSearchImage()).event(mirel::EvGetProduct());
    result[16].event(mirel::EvPrint()).event(mirel::EvTrainingMode()).event(mirel::EvCustomerLang())
        .event(mirel::EvCustomerMode()).event(mirel::EvAccessTest()).event(mirel::EvUpdateTable())
        .event(mirel::EvFailure()).event(mirel::EvShutdown());
    result[17].event(item("4600000000035")).reply(quantity, 1).event(item("4600000000011")).reply(weight, 2);
    return result;
}

void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    int n = 0;
    for (const Seed &seed : seeds()) {
        QFile file(QStringLiteral("%1/seed-%2").arg(dir).arg(++n, 2, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(seed.bytes.data(), qint64(seed.bytes.size())) < 0)
            std::exit(1);
    }
    std::printf("%d seeds written to %s\n", n, qPrintable(dir));
}

void runOne(const Input &input)
{
    testsupport::CoreSandbox core;
    core.writeHostFile(QStringLiteral("/bellmora/cash/conf/pintel.ini.d/shop.ini"), kShop);
    core.writeHostFile(QStringLiteral("/bellmora/cash/data/pictures/bread.png"), "\x89PNG\r\n\x1a\nbread");
    Config *config = Singleton<Config>::getInstance();
    config->reload();
    config->setValue(QStringLiteral("DravoMirel:address"), process->frontEnd->address());
    config->setValue(QStringLiteral("DravoMirel:rootCertificate"),
                     testsupport::TestCertificates::instance().caFile());
    process->replies.reset(input.replies);
    {
        testsupport::TestBridge bridge(false);
        bridge.init(false);
        for (const mirel::Event &event : input.events) {
            // Handed over as the stream hands events over (queued), then
            // what the event posted to the core (answers, follow-up actions).
            Q_EMIT bridge.api->apiEvent(event);
            for (int turn = 0; turn < 4; ++turn)
                testsupport::processQueued();
        }
    }
    testsupport::processQueued();
    process->frontEnd->clearCalls();
    process->log->clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("LC_ALL", "C");
    // Each input's host tree is made and removed on a memory file system when
    // there is one: on a disk, removing it costs more than the input's work.
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    // Bodies with bad UTF-8 are refused by protobuf with a line each.
    google::protobuf::SetLogHandler(nullptr);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    process = new Process;
    // The launcher's application object: what escapes a handler ends at its
    // guard, as at work.
    process->app = new Application(*argc, *argv);
    for (int i = 1; i < *argc; ++i) {
        const QString arg = QString::fromLocal8Bit((*argv)[i]);
        if (arg.startsWith(QLatin1String("--write-seeds="))) {
            writeSeeds(arg.mid(int(strlen("--write-seeds="))));
            std::exit(0);
        }
    }
    // The call log is printed as at work, and kept from the fuzzer's output.
    process->log = new testsupport::LogCapture(Log4Qt::Level::Info);
    process->frontEnd = new testsupport::TestFrontEnd;
    for (const char *method : kDialogMethods) {
        process->frontEnd->setHandler(method, [](const google::protobuf::Message &, google::protobuf::Message *reply,
                                                 grpc::ServerContext *) { return process->replies.answer(reply); });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    runOne(decode(data, size));
    return 0;
}
