#pragma once

#include "api.grpc.pb.h"

#include <grpcpp/security/credentials.h>

#include <QFuture>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Log4Qt { class Logger; }

/*
 * The bridge's client of the self-checkout front-end (the gRPC service
 * mirel.Api over TLS).
 *
 * One event stream runs on a thread of the global thread pool from init()
 * until stopEvents(), reconnecting without end; every event is emitted as
 * apiEvent() on that thread. The other calls are made from the main thread:
 * result calls block until the front-end answers, dialog calls wait for the
 * answer in a nested event loop. Every request and answer goes to the call
 * log ("dravo-mirel").
 */
class DravoMirelApi : public QObject
{
    Q_OBJECT
    struct PendingCall;

public:
    // Opens the calls' TLS channel to "DravoMirel:address" (the stream opens
    // channels of its own); starts nothing.
    explicit DravoMirelApi(QObject *parent = nullptr);
    // Stops the event stream; waits for dialog calls that were left behind
    // at shutdown after cancelling them.
    ~DravoMirelApi() override;

    // Starts the event stream asking for `types` (message names without the
    // package). Main thread, once.
    void init(const QStringList &types);

    // gRPC status name of `code`; "UNKNOWN" for codes that gRPC does not define.
    static QString statusCodeName(int code);

    // Result calls: block the calling thread until the front-end answers or
    // the call fails; the outcome is only logged.
    void initComplete();
    void authResult(const mirel::AuthResultRequest &request);
    void getMenuResult(const mirel::GetMenuResultRequest &request);
    void actionResult(const mirel::ActionResultRequest &request);
    void accessTestResult(const mirel::AccessTestResultRequest &request);
    void setProgress(const mirel::SetProgressRequest &request);
    void updateTableResult(const mirel::UpdateTableRequest &request);
    void shutdownComplete();
    void shutdown(const mirel::ShutdownRequest &request);
    void addItemResult(const mirel::AddItemResultRequest &request);
    void updateCheck(const mirel::Check &request);
    void subtotalResult(const mirel::SubtotalResultRequest &request);
    void backToFormingResult(const mirel::BackToFormingResultRequest &request);
    void addPaymentResult(const mirel::AddPaymentResultRequest &request);
    void closeResult(const mirel::CloseResultRequest &request);
    void getProductResult(const mirel::GetProductResultRequest &request);
    void setCustomerAddressResult(const mirel::SetCustomerAddressResultRequest &request);
    void cancelCheckResult(const mirel::CancelCheckResultRequest &request);
    void removeItemResult(const mirel::RemoveItemResultRequest &request);
    void changeQuantityResult(const mirel::ChangeQuantityResultRequest &request);
    void getPickListResult(const mirel::GetPickListResultRequest &request);
    void trainingModeResult(const mirel::TrainingModeResultRequest &request);
    void checkRestored(const mirel::CheckRestoredRequest &request);
    void demoMode(const mirel::DemoModeRequest &request);
    void printResult(const mirel::PrintResultRequest &request);
    void checkItemsComplete();
    void returnResult(const mirel::ReturnResultRequest &request);
    void returnSelectResult(const mirel::ReturnSelectResultRequest &request);
    void returnSelectedResult(const mirel::ReturnSelectedResultRequest &request);
    void updateActions(const mirel::UpdateActionsRequest &request);
    void getCashBalanceResult(const mirel::GetCashBalanceResultRequest &request);
    void moneyOperationResult(const mirel::MoneyOperationResultRequest &request);
    void cancelCall(const mirel::CancelCallRequest &request);
    void setNotification(const mirel::SetNotificationRequest &request);
    void setPosInfo(const mirel::SetPosInfoRequest &request);
    void canOpenCheckResult(const mirel::CanOpenCheckResultRequest &request);
    void saleCertificate(const mirel::SaleCertificateRequest &request);
    void searchImage(const mirel::SearchImageRequest &request);

    /*
     * Lets its owner withdraw one dialog call while the call waits (from a
     * handler that runs inside the call's nested loop): the call's RPC is
     * cancelled, also before it has started, and the call ends as cancelled
     * whatever the front-end answered meanwhile: a call that throws on
     * cancel throws InactivityTimeout, the others leave the reply as it was.
     * Main thread only; it must outlive the call it is given to.
     */
    class Withdrawal
    {
    public:
        void withdraw();
        bool isWithdrawn() const { return m_withdrawn; }

    private:
        friend class DravoMirelApi;
        std::weak_ptr<PendingCall> m_call;
        bool m_withdrawn = false;
    };

    // Dialog calls, main thread only. Each runs a nested event loop until
    // the front-end has answered, so queued events, timers and further
    // dialog calls run before it returns (an inner call returns first).
    // OK fills `reply`; CANCELLED throws InactivityTimeout (getPaymentQr and
    // showPaymentQr return instead); any other status leaves `reply` as it was.
    // Those that return a bool tell whether the front-end answered (OK).
    // The calls that show a dialog of the core take the `withdrawal` that
    // lets the core's close of that dialog end them.
    void message(const mirel::MessageRequest &request, Withdrawal *withdrawal = nullptr);
    void choice(const mirel::ChoiceRequest &request, mirel::ChoiceReply &reply, Withdrawal *withdrawal = nullptr);
    void multiChoice(const mirel::MultiChoiceRequest &request, mirel::MultiChoiceReply &reply,
                     Withdrawal *withdrawal = nullptr);
    void input(const mirel::InputRequest &request, mirel::InputReply &reply, Withdrawal *withdrawal = nullptr);
    void textInput(const mirel::TextInputRequest &request, mirel::TextInputReply &reply,
                   Withdrawal *withdrawal = nullptr);
    void text(const mirel::TextRequest &request, mirel::TextReply &reply, Withdrawal *withdrawal = nullptr);
    bool table(const mirel::TableRequest &request, mirel::TableReply &reply, Withdrawal *withdrawal = nullptr);
    void getItemQuantity(const mirel::GetItemQuantityRequest &request, mirel::GetItemQuantityReply &reply);
    void getItemWeight(const mirel::GetItemWeightRequest &request, mirel::GetItemWeightReply &reply);
    bool editCheck();
    // Its request carries no call id, so the front-end cannot be asked to
    // withdraw it: only `withdrawal` can.
    void getPaymentQr(const mirel::GetPaymentQrRequest &request, mirel::GetPaymentQrReply &reply,
                      Withdrawal *withdrawal = nullptr);
    void showPaymentQr(const mirel::ShowPaymentQrRequest &request, mirel::ShowPaymentQrReply &reply,
                       Withdrawal *withdrawal = nullptr);
    void pickList(const mirel::PickListRequest &request, mirel::PickListReply &reply, Withdrawal *withdrawal = nullptr);
    void customerAddress(const mirel::CustomerAddressRequest &request, mirel::CustomerAddressReply &reply);
    void payWithBonus(const mirel::PayWithBonusRequest &request, mirel::PayWithBonusReply &reply,
                      Withdrawal *withdrawal = nullptr);
    void identifyClient(const mirel::IdentifyClientRequest &request, mirel::IdentifyClientReply &reply,
                        Withdrawal *withdrawal = nullptr);

public Q_SLOTS:
    // Cancels the stream, also one still waiting for its connection, and
    // waits for the stream task; does nothing when no task runs. Main
    // thread. Waits out a pause between attempts first.
    void stopEvents();

Q_SIGNALS:
    // Emitted on the stream thread for every event, in stream order; connect
    // it queued to handle events on the receiver's thread.
    void apiEvent(const mirel::Event &event);

protected:
    // The pause before the stream attempt numbered `attempt` (0 for the
    // first): one second from the third attempt on. Runs on the stream
    // thread with the client's mutex held. A class that overrides it must
    // call stopEvents() in its own destructor.
    virtual void waitReconnect(int attempt);

private:
    using Stub = mirel::Api::Stub;
    using Call = std::function<grpc::Status(Stub *stub, grpc::ClientContext *context,
                                            const google::protobuf::Message &request,
                                            google::protobuf::Message *reply)>;

    template <typename Request, typename Reply>
    Call bind(grpc::Status (mirel::Api::Stub::*method)(grpc::ClientContext *, const Request &, Reply *));
    template <typename Request, typename Reply>
    void resultCall(const char *name, const Request &request,
                    grpc::Status (mirel::Api::Stub::*method)(grpc::ClientContext *, const Request &, Reply *));
    template <typename Request, typename Reply>
    bool dialogCall(const char *name, const Request &request, Reply &reply, bool throwOnCancel,
                    grpc::Status (mirel::Api::Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
                    Withdrawal *withdrawal = nullptr);

    void sync(const QString &name, const google::protobuf::Message &request,
              google::protobuf::Message &reply, const Call &call);
    bool async(const QString &name, const google::protobuf::Message &request,
               google::protobuf::Message &reply, bool throwOnCancel, const Call &call,
               Withdrawal *withdrawal = nullptr);
    void startWorker(const std::shared_ptr<PendingCall> &pending);
    void runWorker(const std::shared_ptr<PendingCall> &pending);
    void runEvents();
    std::shared_ptr<grpc::Channel> newChannel(int connectLimitMs = 0) const;
    std::shared_ptr<Stub> callStub() const;
    void renewStuckCallChannel();
    grpc_connectivity_state waitConnected(grpc::Channel &channel, int connectLimitMs);

    void logRequest(const QString &name, const google::protobuf::Message &request) const;
    void logReply(const QString &name, const grpc::Status &status, const google::protobuf::Message *reply,
                  const google::protobuf::Message *request = nullptr) const;
    QString msgToJson(const google::protobuf::Message *message,
                      const google::protobuf::Message *request = nullptr) const;
    QString trimLogMessage(const QString &text) const;

    static QString rootCertificate();

    Q_DISABLE_COPY(DravoMirelApi)

    Log4Qt::Logger *m_logger; // not owned: loggers live as long as the process
    // Guards m_running and m_activeContext. The stream thread holds it from
    // its test of m_running through the pause and the channel replacement
    // until the new context is recorded, not while it waits for the
    // connection or reads the stream; the start of a dialog call's RPC and
    // the stopping of the stream wait that out. Never held while an event
    // loop runs.
    std::mutex m_mutex;
    std::string m_address;
    std::shared_ptr<grpc::ChannelCredentials> m_credentials;
    // The calls' channel and its stub. A call keeps the stub (and with it
    // the channel) it started on until it ends, also when the stream
    // thread puts a fresh channel in its place meanwhile.
    mutable std::mutex m_callChannelMutex;
    std::shared_ptr<grpc::Channel> m_callChannel; // guarded by m_callChannelMutex
    std::shared_ptr<Stub> m_callStub;             // guarded by m_callChannelMutex
    bool m_running = true; // guarded by m_mutex
    QFuture<void> m_eventsTask;
    grpc::ClientContext *m_activeContext = nullptr; // guarded by m_mutex; not owned
    QStringList m_types;

    // Dialog calls whose RPC runs on a pool thread; the destructor waits
    // for those that a shutdown left behind.
    std::mutex m_pendingMutex;
    std::condition_variable m_pendingDone;
    std::vector<std::shared_ptr<PendingCall>> m_pendingCalls; // guarded by m_pendingMutex
};

Q_DECLARE_METATYPE(mirel::Event)
