#pragma once

#include "dravomirelapi.h"

#include <action.h>
#include <baseactivitylistener.h>
#include <basicdialog.h>
#include <econtext.h>
#include <event.h>
#include <finally.h>
#include <tgoodsitem.h>
#include <tr.h>

#include "check.pb.h"
#include "common.pb.h"
#include "dialogs.pb.h"
#include "events.pb.h"

#include <log4qt/logger.h>

#include <QHash>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <functional>

class DravoNotifier;
class DravoShiftDurationChecker;
struct InputTextParams;

/*
 * The bridge between the POS core and the self-checkout front-end: one
 * object per process, created by the launcher after the core's services and
 * destroyed after the event loop has returned. Everything runs on the main
 * thread; the front-end's events come in queued from the client's stream
 * thread, the core's events through handleEvent(), often nested inside a POS
 * action that a front-end event started, and inside the nested loops of
 * dialog calls.
 *
 * The class is declared here once; its bodies are split by concern:
 * core.cpp (construction, configuration, hooks, progress), dispatch.cpp
 * (routing of both sides' events), start.cpp (the start handshake and the
 * restored receipt), attendant.cpp (login, menus, commands, modes,
 * printing, shutdown), sale.cpp (the sale events and the
 * prompts while goods are added still to come), itemprompts.cpp (the
 * quantity prompts), goodsprompts.cpp (weight, tare, marking and discount
 * codes), saleedit.cpp (changing and removing receipt items),
 * salechecks.cpp (price choice and card verification), picklist.cpp (goods
 * pick lists), receiptstate.cpp (subtotal, back to forming, cancelling, the
 * print question and the customer's address), payment.cpp (payments),
 * closing.cpp (closing the receipt), cashdrawer.cpp (cash balance, cash in
 * and out, whether a receipt may be opened), certificatesale.cpp (gift
 * certificate sale), receipt.cpp (the receipt mirror and the enabled
 * commands), prompts.cpp (dialog dispatch, messages), promptinput.cpp
 * (entries and the access test), promptpayment.cpp (text views, payment QR
 * code, dialog close, bonus payment, client identification), tables.cpp
 * (table dialogs and their paging), documentview.cpp (the document view)
 * and returns.cpp (returns by sale receipt). Money texts are made by
 * moneyformat.h.
 */
class DravoMirel : public BaseActivityListener
{
    Q_OBJECT
public:
    // One command of a front-end mode, as EvMode listed it.
    struct FormAction
    {
        QString id;
        control::Action action;
        bool enabled = false;
    };

    // The outcome of an add-item or command event, filled from the POS
    // events while the POS action runs; also how the work of a sale event
    // failed (runSaleEvent).
    struct EvResult
    {
        qint32 result = 0; // a mirel::Result
        QByteArray error;
        bool forCustomer = false;

        // Into a result request that has these three fields.
        template <typename Request>
        void copyTo(Request &request) const
        {
            request.set_result(mirel::Result(result));
            request.set_error(error.toStdString());
            request.set_forcustomer(forCustomer);
        }
    };

    using EventHandler = std::function<void(const mirel::Event &)>;
    using PosEventHandler = std::function<bool(const Event &)>;

    DravoMirel();
    ~DravoMirel() override;

    // Starts the event stream (when start is true), reads the configuration
    // and sets the core's switches for self-checkout.
    void init(bool start);

    // Installs a temporary handler of POS events, offered each event before
    // the older ones; it is removed when the returned guard is destroyed.
    Finally setEventHandler(const PosEventHandler &handler);

    // Renders a translatable text (tr::Tr or tr::TrList in a variant) for
    // the customer (interface language) or the operator (Russian).
    QString trd(const QVariant &text, bool customer) const;
    QString trd(const tr::Tr &text, bool customer) const;

public Q_SLOTS:
    void handleEvent(const Event &event) override;

public:
    virtual EContext::Result afterManualDiscount(const control::Action &action);
    virtual EContext::Result beforPayWithBonus(const control::Action &action);
    virtual EContext::Result afterSoftCheck(const control::Action &action);
    virtual EContext::Result afterSuccessDocumentCloseInFr(const control::Action &action);
    virtual void updateCheck();
    virtual void updateActions(bool forced);
    virtual QVector<mirel::TableRequest::Row> getTableRows(int &count, const QString &filter, int first);
    virtual void quantityRequired(const QSharedPointer<TGoodsItem> &position);
    virtual void weightRequired(const QSharedPointer<TGoodsItem> &position);
    virtual void manualQuantityRequired(const QString &code, EInput::Source source);
    virtual void selectPrice();
    virtual void verifyCards();
    virtual void askForTara(int catalog, bool addPosition, const QSharedPointer<TGoodsItem> &position);
    virtual core::BasicDialog::Result scanDataMatrix(const QSharedPointer<TGoodsItem> &position) const;
    virtual void inputCustomerAddress();

protected Q_SLOTS:
    void onApiEvent(const mirel::Event &event);
    void setProgressText(const QString &text);
    void setProgressValue(int value);

protected:
    // Progress report to the front-end; value -1 keeps the last value.
    void setProgress(const tr::Tr &text, int value);

    // Start handshake and restored receipt.
    void restoreCheck();
    void setCheckContext();
    void completeRestoring();
    void demoMode(bool enable);

    // The core's restart and shutdown events, passed on to the front-end.
    void shutdown(EActivityListener::Event code);

    // Front-end events.
    void evInit(const mirel::Event &event);
    void evAuth(const mirel::Event &event);
    void evGetMenu(const mirel::Event &event);
    void evAction(const mirel::Event &event);
    void evAccessTest(const mirel::Event &event);
    void evShutdown(const mirel::Event &event);
    void evMode(const mirel::Event &event);
    void evAddItem(const mirel::Event &event);
    void evSubtotal(const mirel::Event &event);
    void evBackToForming(const mirel::Event &event);
    void evAddPayment(const mirel::Event &event);
    void evClose(const mirel::Event &event);
    void evGetProduct(const mirel::Event &event);
    void evSetCustomerAddress(const mirel::Event &event);
    void evCancelCheck(const mirel::Event &event);
    void evRemoveItem(const mirel::Event &event);
    void evChangeQuantity(const mirel::Event &event);
    void evGetPickList(const mirel::Event &event);
    void evCustomerLang(const mirel::Event &event);
    void evCustomerMode(const mirel::Event &event);
    void evUpdateTable(const mirel::Event &event);
    void evTrainingMode(const mirel::Event &event);
    void evPrint(const mirel::Event &event);
    void evCheckItems(const mirel::Event &event);
    void evReturn(const mirel::Event &event);
    void evReturnSelect(const mirel::Event &event);
    void evReturnSelected(const mirel::Event &event);
    void evGetCashBalance(const mirel::Event &event);
    void evMoneyOperation(const mirel::Event &event);
    void evCanOpenCheck(const mirel::Event &event);
    void evSaleCertificate(const mirel::Event &event);
    void evSearchImage(const mirel::Event &event);

    // The fixed tables between the core's input sources and types and the
    // protocol's.
    static QList<mirel::InputSource> inputSources(int mask);
    static EInput::Source posInputSource(int source);
    static EInput::Type posInputType(int type);
    static QList<mirel::InputType> allowedInputTypes(int mask);

    // What the text and card entries share in their requests.
    struct Entry
    {
        bool forCustomer = false;
        std::string title;
        std::string text;
        std::string regexp;
        qint32 callId = 0;
        QList<mirel::InputSource> sources;

        template <typename Request>
        void fill(Request &request) const
        {
            request.set_forcustomer(forCustomer);
            request.set_title(title);
            request.set_text(text);
            request.set_regexp(regexp);
            request.set_callid(callId);
            for (mirel::InputSource source : sources)
                request.add_sources(source);
        }
    };
    Entry entryOf(const Event &event, const InputTextParams &params) const;

    // The core's dialogs, routed by event code.
    void handleDialog(const Event &event);
    // Posts a dialog's answer (158 typed, 159 yes/no) with its "data".
    static void postDialogAnswer(int type, const QVariant &value);
    void message(const Event &event);
    void choice(const Event &event);
    void input(const Event &event);
    void scanBarcode(const Event &event);
    void inputCard(const Event &event);
    void shiftChoice(const Event &event);
    void documentChoice(const Event &event);
    void documentView(const Event &event);
    void accessTest(const Event &event);
    void priceChoice(const Event &event);
    void textView(const Event &event);
    void simpleChoice(const Event &event);
    void choiceList(const Event &event);
    void pickList(const Event &event);
    void identifyClient(const Event &event);
    void payWithBonus(const Event &event);
    void showPaymentQr(const Event &event);
    void dialogClose(const Event &event);
    void reportChoice(const Event &event);
    // Lets the core's close of the dialog `dialogId` (event 180) withdraw
    // the dialog call that shows it, until the returned guard goes; also a
    // call whose RPC has not started yet, which a cancel by call id would
    // miss. `byCallId`: the front-end knows the call by the dialog id, so
    // the close also asks it to end the call.
    Finally offerWithdrawal(int dialogId, DravoMirelApi::Withdrawal &withdrawal, bool byCallId);
    // Makes the dialog call `call` that shows the core's dialog `dialogId`,
    // with the withdrawal that the core's close of that dialog uses
    // (`byCallId` as for offerWithdrawal). A withdrawn call ends as cancelled
    // (InactivityTimeout, for the calls that throw), so its answer never
    // reaches the core; false when the call was withdrawn.
    bool showDialog(int dialogId, const std::function<void(DravoMirelApi::Withdrawal *)> &call,
                    bool byCallId = true);

    // Attendant services (attendant.cpp).
    // The core's menu context: pushed unless it is active; left (true) when
    // it is active.
    void pushMenu();
    bool popMenu();
    // Turns the core's events of an add-item or command action into its
    // outcome; true when the event was consumed.
    bool itemEventHandler(const Event &event, EvResult &result);
    // Selects a position that the core has just added and offers the
    // discount-code scan for its goods; logs and skips what is missing.
    void selectAddedPosition(const QSharedPointer<TGoodsItem> &position);
    // Offers the customer to scan a discount code for goods of the
    // configured discount catalogue, and applies it.
    void requestScanDiscount(const Tmc &goods);

    // Sale events (sale.cpp).
    // What every sale handler ends with: `work` fills the handler's request
    // (catching what the handler expects), the receipt is mirrored when
    // `mirror` is set, and `answer` sends the result call, exactly once.
    // `answer` gets null when the work finished; when the work or the mirror
    // let an exception through, it gets how that failed (CANCELED for a
    // cancelled or withdrawn dialog call, else ERROR with the failure's text
    // in the interface language) and the exception then passes on: the
    // front-end waits for the answer without a deadline.
    void runSaleEvent(const std::function<void()> &work, bool mirror,
                      const std::function<void(const EvResult *failure)> &answer);
    // The `answer` of runSaleEvent for a result request that has result,
    // error and forCustomer: a failure replaces those three, then `send`
    // sends the request.
    template <typename Request>
    std::function<void(const EvResult *failure)> resultAnswer(Request &request,
                                                              void (DravoMirelApi::*send)(const Request &))
    {
        DravoMirelApi *client = api;
        return [client, &request, send](const EvResult *failure) {
            if (failure)
                failure->copyTo(request);
            (client->*send)(request);
        };
    }
    // Builds the POS action of an added item and runs it (an unknown item
    // type runs none); what it adds and how it ends reach the caller as POS
    // events and exceptions.
    void addItem(const mirel::EvAddItem &item);

    // Prompts while goods are added (itemprompts.cpp).
    // The quantity request for goods; the picture looked up by `imageBarcode`.
    static mirel::GetItemQuantityRequest quantityRequest(const QString &name, const QString &barcode, bool fractional,
                                                         double price, const QString &imageBarcode);
    // A quantity from the front-end (thousandths of a fractional unit, else
    // whole units), rounded to three decimals half away from zero.
    // The goods picture of `code` from the dictionary (base64 text already)
    // as the request's image; no image at all when there is none.
    template <typename Request>
    static void setGoodsPicture(Request &request, const QString &code)
    {
        const QByteArray picture = goodsPicture(code);
        if (!picture.isEmpty()) {
            request.mutable_image()->set_type(mirel::Image::BASE64);
            request.mutable_image()->set_data(picture.toStdString());
        }
    }
    static QByteArray goodsPicture(const QString &code);
    static double enteredQuantity(qint32 quantity, bool fractional);
    // Whether the core accepts `quantity` (its limits read anew, inclusive).
    static bool isQuantityAllowed(double quantity);

    // Receipt editing and checks (saleedit.cpp, salechecks.cpp).
    // The outcome of a sale event as its result call carries it.
    using SaleAnswer = std::function<void(mirel::Result result, const QString &error)>;
    // A sale event through runSaleEvent() whose failures all become its
    // answer: `work` gives its outcome to the function it is handed (the
    // last one given stands; none is ERROR with an empty text); when `work`
    // throws, a cancelled dialog call answers CANCELED (logged as
    // `cancelled`) and any other failure ERROR with its text (logged with
    // `failed`, its "%1" the Russian text). `send` is called once, after
    // `work`; the work mirrors the receipt itself where it should.
    void answerOnce(const QString &cancelled, const QString &failed, const SaleAnswer &send,
                    const std::function<void(const SaleAnswer &answer)> &work);
    // The text of a failure for the customer (a core failure's text in the
    // interface language) and for the log (Russian).
    static QString exceptionText(const std::exception &failure, bool customer);
    void removeItemResult(mirel::Result result, const QString &error);
    void changeQuantityResult(mirel::Result result, const QString &error);
    // Fills a table of the index prices of `goods` (appended rows).
    void fillPricesTable(const Tmc &goods, mirel::TableRequest &request);

    // Receipt mirror and enabled commands (receipt.cpp).
    // The currency that cash is paid in: the one of "DravoMirel:cashCode"
    // when the core holds it as a cash currency, else the core's default
    // currency. Reads the configuration on every call; throws ValutException
    // when the core has no default currency.
    class Valut cashValut() const;

    // Payments (payment.cpp).
    // Asks the customer how much of the gift certificate `number` to spend:
    // at most its balance and what is still due. Runs the core's entry
    // dialog (nested loops); throws DocumentException when the certificate
    // cannot pay, CanceledByUser when the customer cancels.
    double getCertificatePaymentSum(EInput::Source source, const QString &number);

    // Table dialogs (tables.cpp).
    struct Column
    {
        const char *name;
        int width; // -1 or -2, the front-end's width codes
        mirel::TableRequest::HeaderInfo::Alignment align;
    };
    static void addColumns(mirel::TableRequest &request, const QVector<Column> &columns);
    // Makes `event` the open table until the returned guard goes; then the
    // table that was open before (if any) is open again.
    Finally openTable(const Event &event);
    // Rows of the open table into `request`, their ids remembered as sent.
    void addTableRows(mirel::TableRequest &request, int count, const QString &filter);
    // Whether the reply chose a row that was sent for the open table.
    bool isChosenRowSent(const mirel::TableReply &reply) const;
    // The shift and document choices, which differ only in their columns.
    void storedTableChoice(const Event &event, const QVector<Column> &columns);

    QMultiMap<mirel::EvMode::Mode, FormAction> formActions; // newest first per mode
    Log4Qt::Logger *logger;
    DravoMirelApi *api; // a Qt child
    QMap<QString, EventHandler> eventHandlers;
    bool waitingPosReady;
    Event tableEvent;
    QMap<int, PosEventHandler> posEventHandlers;
    bool restoredCheckPending;
    QMap<QString, QPair<QString, int>> tableSelections;
    QSharedPointer<DravoShiftDurationChecker> shiftChecker;
    bool catalogPicklist;
    int lastMode;
    QSet<QString> paymentFailCustomerCodes;
    QMap<QString, QString> paymentFailMessages;
    DravoNotifier *notifier; // a Qt child
    QMap<QString, QStringList> tags;
    int frNumber;
    // Table dialogs shown and not yet ended, and the ids of the rows sent
    // for the innermost one: a reply may choose only one of those.
    int openTables = 0;
    QSet<QString> tableRowIds;
    // Dialog calls that a close of their dialog withdraws, by dialog id.
    struct OfferedWithdrawal
    {
        DravoMirelApi::Withdrawal *withdrawal = nullptr; // not owned
        bool byCallId = false;
    };
    QHash<int, OfferedWithdrawal> offeredWithdrawals;

    static int lastHandlerId;

private:
    Q_DISABLE_COPY(DravoMirel)
};
