// The 54 calls of the front-end that the bridge makes: each names its RPC
// and whether it is a result call or a dialog call.
#include "dravomirelapi.h"

using Stub = mirel::Api::Stub;

// Wraps a typed stub method in the untyped Call that sync() and async() take, so one code path
// serves every RPC. Request and Reply are deduced from the member pointer: &Stub::choice, for
// example, gives ChoiceRequest and ChoiceReply.
template <typename Request, typename Reply>
DravoMirelApi::Call DravoMirelApi::bind(grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *))
{
    // Captures only the member pointer, by value. The stub, context and messages arrive with each
    // invocation, so the returned Call holds no reference to this object or to any message.
    return [method](Stub *stub, grpc::ClientContext *context, const google::protobuf::Message &request,
                    google::protobuf::Message *reply) {
        // These are unchecked downcasts. resultCall and dialogCall hand sync() and async() the
        // typed request and reply together with a Call bound from the same method, which keeps the
        // types matched.
        return (stub->*method)(context, static_cast<const Request &>(request), static_cast<Reply *>(reply));
    };
}

// Request is deduced from both the argument and the method, so a request of the wrong type for the
// RPC fails to compile. Reply comes from the method alone.
template <typename Request, typename Reply>
void DravoMirelApi::resultCall(const char *name, const Request &request,
                               grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *))
{
    // Result calls give their caller no reply. This local one receives whatever sync() stores and
    // is dropped on return.
    Reply reply;
    // The name is only the call-log label and need not match the RPC: updateTableResult, for
    // example, calls Stub::updateTable.
    sync(QString::fromLatin1(name), request, reply, bind(method));
}

// Forwards to async() and returns its result. The bool-returning dialog calls pass that result on,
// and the void ones drop it. throwOnCancel chooses whether CANCELLED throws or simply returns.
template <typename Request, typename Reply>
bool DravoMirelApi::dialogCall(const char *name, const Request &request, Reply &reply, bool throwOnCancel,
                               grpc::Status (Stub::*method)(grpc::ClientContext *, const Request &, Reply *),
                               Withdrawal *withdrawal)
{
    // fromLatin1 is enough because every name passed in is a plain ASCII literal.
    return async(QString::fromLatin1(name), request, reply, throwOnCancel, bind(method), withdrawal);
}

// An RPC that takes an empty message gets a default-constructed request built here instead of one
// from the caller.
void DravoMirelApi::initComplete()
{
    resultCall("initComplete", mirel::InitCompleteRequest(), &Stub::initComplete);
}

void DravoMirelApi::authResult(const mirel::AuthResultRequest &request)
{
    resultCall("authResult", request, &Stub::authResult);
}

void DravoMirelApi::getMenuResult(const mirel::GetMenuResultRequest &request)
{
    resultCall("getMenuResult", request, &Stub::getMenuResult);
}

void DravoMirelApi::actionResult(const mirel::ActionResultRequest &request)
{
    resultCall("actionResult", request, &Stub::actionResult);
}

void DravoMirelApi::accessTestResult(const mirel::AccessTestResultRequest &request)
{
    resultCall("accessTestResult", request, &Stub::accessTestResult);
}

void DravoMirelApi::setProgress(const mirel::SetProgressRequest &request)
{
    resultCall("setProgress", request, &Stub::setProgress);
}

// message gives its caller no reply, so the reply lives here and is discarded. A CANCELLED status
// still throws, because throwOnCancel is true.
void DravoMirelApi::message(const mirel::MessageRequest &request, Withdrawal *withdrawal)
{
    mirel::MessageReply reply;
    dialogCall("message", request, reply, true, &Stub::message, withdrawal);
}

// The caller's reply is passed straight through, so async() fills it in place and nothing is
// copied back here.
void DravoMirelApi::choice(const mirel::ChoiceRequest &request, mirel::ChoiceReply &reply, Withdrawal *withdrawal)
{
    dialogCall("choice", request, reply, true, &Stub::choice, withdrawal);
}

void DravoMirelApi::multiChoice(const mirel::MultiChoiceRequest &request, mirel::MultiChoiceReply &reply,
                                Withdrawal *withdrawal)
{
    dialogCall("multiChoice", request, reply, true, &Stub::multiChoice, withdrawal);
}

void DravoMirelApi::input(const mirel::InputRequest &request, mirel::InputReply &reply, Withdrawal *withdrawal)
{
    dialogCall("input", request, reply, true, &Stub::input, withdrawal);
}

void DravoMirelApi::textInput(const mirel::TextInputRequest &request, mirel::TextInputReply &reply,
                              Withdrawal *withdrawal)
{
    dialogCall("textInput", request, reply, true, &Stub::textInput, withdrawal);
}

void DravoMirelApi::text(const mirel::TextRequest &request, mirel::TextReply &reply, Withdrawal *withdrawal)
{
    dialogCall("text", request, reply, true, &Stub::text, withdrawal);
}

// Hands async()'s result straight back, so a false return means the caller's reply is still as it
// came in.
bool DravoMirelApi::table(const mirel::TableRequest &request, mirel::TableReply &reply, Withdrawal *withdrawal)
{
    return dialogCall("table", request, reply, true, &Stub::table, withdrawal);
}

// The public method and the log name say updateTableResult, but the RPC is Stub::updateTable with
// an UpdateTableRequest.
void DravoMirelApi::updateTableResult(const mirel::UpdateTableRequest &request)
{
    resultCall("updateTableResult", request, &Stub::updateTable);
}

void DravoMirelApi::shutdownComplete()
{
    resultCall("shutdownComplete", mirel::ShutdownCompleteRequest(), &Stub::shutdownComplete);
}

void DravoMirelApi::shutdown(const mirel::ShutdownRequest &request)
{
    resultCall("shutdown", request, &Stub::shutdown);
}

void DravoMirelApi::addItemResult(const mirel::AddItemResultRequest &request)
{
    resultCall("addItemResult", request, &Stub::addItemResult);
}

// The request type is the Check message itself rather than a dedicated request wrapper.
void DravoMirelApi::updateCheck(const mirel::Check &request)
{
    resultCall("updateCheck", request, &Stub::updateCheck);
}

void DravoMirelApi::subtotalResult(const mirel::SubtotalResultRequest &request)
{
    resultCall("subtotalResult", request, &Stub::subtotalResult);
}

void DravoMirelApi::backToFormingResult(const mirel::BackToFormingResultRequest &request)
{
    resultCall("backToFormingResult", request, &Stub::backToFormingResult);
}

void DravoMirelApi::addPaymentResult(const mirel::AddPaymentResultRequest &request)
{
    resultCall("addPaymentResult", request, &Stub::addPaymentResult);
}

void DravoMirelApi::closeResult(const mirel::CloseResultRequest &request)
{
    resultCall("closeResult", request, &Stub::closeResult);
}

void DravoMirelApi::getProductResult(const mirel::GetProductResultRequest &request)
{
    resultCall("getProductResult", request, &Stub::getProductResult);
}

// No withdrawal is passed, so dialogCall's default nullptr applies: only the front-end's answer or
// a failure ends this call. getItemWeight and customerAddress work the same way.
void DravoMirelApi::getItemQuantity(const mirel::GetItemQuantityRequest &request, mirel::GetItemQuantityReply &reply)
{
    dialogCall("getItemQuantity", request, reply, true, &Stub::getItemQuantity);
}

void DravoMirelApi::getItemWeight(const mirel::GetItemWeightRequest &request, mirel::GetItemWeightReply &reply)
{
    dialogCall("getItemWeight", request, reply, true, &Stub::getItemWeight);
}

void DravoMirelApi::setCustomerAddressResult(const mirel::SetCustomerAddressResultRequest &request)
{
    resultCall("setCustomerAddressResult", request, &Stub::setCustomerAddressResult);
}

void DravoMirelApi::cancelCheckResult(const mirel::CancelCheckResultRequest &request)
{
    resultCall("cancelCheckResult", request, &Stub::cancelCheckResult);
}

void DravoMirelApi::removeItemResult(const mirel::RemoveItemResultRequest &request)
{
    resultCall("removeItemResult", request, &Stub::removeItemResult);
}

void DravoMirelApi::changeQuantityResult(const mirel::ChangeQuantityResultRequest &request)
{
    resultCall("changeQuantityResult", request, &Stub::changeQuantityResult);
}

void DravoMirelApi::getPickListResult(const mirel::GetPickListResultRequest &request)
{
    resultCall("getPickListResult", request, &Stub::getPickListResult);
}

void DravoMirelApi::trainingModeResult(const mirel::TrainingModeResultRequest &request)
{
    resultCall("trainingModeResult", request, &Stub::trainingModeResult);
}

void DravoMirelApi::checkRestored(const mirel::CheckRestoredRequest &request)
{
    resultCall("checkRestored", request, &Stub::checkRestored);
}

void DravoMirelApi::demoMode(const mirel::DemoModeRequest &request)
{
    resultCall("demoMode", request, &Stub::demoMode);
}

void DravoMirelApi::printResult(const mirel::PrintResultRequest &request)
{
    resultCall("printResult", request, &Stub::printResult);
}

void DravoMirelApi::checkItemsComplete()
{
    resultCall("checkItemsComplete", mirel::CheckItemsCompleteRequest(), &Stub::checkItemsComplete);
}

// Its empty reply is discarded, as in message, but the bool is returned: true when the front-end
// answered OK.
bool DravoMirelApi::editCheck()
{
    mirel::EditCheckReply reply;
    return dialogCall("editCheck", mirel::EditCheckRequest(), reply, true, &Stub::editCheck);
}

void DravoMirelApi::returnResult(const mirel::ReturnResultRequest &request)
{
    resultCall("returnResult", request, &Stub::returnResult);
}

void DravoMirelApi::returnSelectResult(const mirel::ReturnSelectResultRequest &request)
{
    resultCall("returnSelectResult", request, &Stub::returnSelectResult);
}

void DravoMirelApi::returnSelectedResult(const mirel::ReturnSelectedResultRequest &request)
{
    resultCall("returnSelectedResult", request, &Stub::returnSelectedResult);
}

void DravoMirelApi::updateActions(const mirel::UpdateActionsRequest &request)
{
    resultCall("updateActions", request, &Stub::updateActions);
}

void DravoMirelApi::getCashBalanceResult(const mirel::GetCashBalanceResultRequest &request)
{
    resultCall("getCashBalanceResult", request, &Stub::getCashBalanceResult);
}

void DravoMirelApi::moneyOperationResult(const mirel::MoneyOperationResultRequest &request)
{
    resultCall("moneyOperationResult", request, &Stub::moneyOperationResult);
}

// throwOnCancel is false here. A CANCELLED status, including one caused by `withdrawal`, returns
// normally with `reply` unchanged instead of throwing InactivityTimeout. Callers therefore have to
// tell a cancel from an answer by the reply's content.
void DravoMirelApi::getPaymentQr(const mirel::GetPaymentQrRequest &request, mirel::GetPaymentQrReply &reply,
                                 Withdrawal *withdrawal)
{
    dialogCall("getPaymentQr", request, reply, false, &Stub::getPaymentQr, withdrawal);
}

// Cancel does not throw here either, for the same reason as getPaymentQr.
void DravoMirelApi::showPaymentQr(const mirel::ShowPaymentQrRequest &request, mirel::ShowPaymentQrReply &reply,
                                  Withdrawal *withdrawal)
{
    dialogCall("showPaymentQr", request, reply, false, &Stub::showPaymentQr, withdrawal);
}

// cancelCall is a result call: it blocks instead of running a nested loop, and the caller learns
// nothing of its outcome.
void DravoMirelApi::cancelCall(const mirel::CancelCallRequest &request)
{
    resultCall("cancelCall", request, &Stub::cancelCall);
}

void DravoMirelApi::setNotification(const mirel::SetNotificationRequest &request)
{
    resultCall("setNotification", request, &Stub::setNotification);
}

void DravoMirelApi::setPosInfo(const mirel::SetPosInfoRequest &request)
{
    resultCall("setPosInfo", request, &Stub::setPosInfo);
}

void DravoMirelApi::pickList(const mirel::PickListRequest &request, mirel::PickListReply &reply, Withdrawal *withdrawal)
{
    dialogCall("pickList", request, reply, true, &Stub::pickList, withdrawal);
}

void DravoMirelApi::customerAddress(const mirel::CustomerAddressRequest &request, mirel::CustomerAddressReply &reply)
{
    dialogCall("customerAddress", request, reply, true, &Stub::customerAddress);
}

void DravoMirelApi::payWithBonus(const mirel::PayWithBonusRequest &request, mirel::PayWithBonusReply &reply,
                                 Withdrawal *withdrawal)
{
    dialogCall("payWithBonus", request, reply, true, &Stub::payWithBonus, withdrawal);
}

void DravoMirelApi::identifyClient(const mirel::IdentifyClientRequest &request, mirel::IdentifyClientReply &reply,
                                   Withdrawal *withdrawal)
{
    dialogCall("identifyClient", request, reply, true, &Stub::identifyClient, withdrawal);
}

void DravoMirelApi::canOpenCheckResult(const mirel::CanOpenCheckResultRequest &request)
{
    resultCall("canOpenCheckResult", request, &Stub::canOpenCheckResult);
}

void DravoMirelApi::saleCertificate(const mirel::SaleCertificateRequest &request)
{
    resultCall("saleCertificate", request, &Stub::saleCertificate);
}

// Sent as a result call, so the caller gets no reply message back.
void DravoMirelApi::searchImage(const mirel::SearchImageRequest &request)
{
    resultCall("searchImage", request, &Stub::searchImage);
}
