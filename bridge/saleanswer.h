#pragma once

#include "dravomirelapi.h"

#include <basicexception.h>

#include <QString>

#include <exception>

/*
 * The one answer of a sale event: its result request and the result call
 * that sends it. Every sale handler runs its body through run(), so that
 * the front-end, which waits for the answer without a deadline, gets
 * exactly one whatever happens inside. Main thread only.
 */
template <typename Request>
class SaleAnswer
{
public:
    using Send = void (DravoMirelApi::*)(const Request &);

    // The request starts as OK with an empty text, not for the customer.
    SaleAnswer(DravoMirelApi *api, Send send)
        : m_api(api)
        , m_send(send)
    {
        request.set_result(mirel::OK);
    }

    // Sends the request, unless it has been sent already.
    void send()
    {
        if (m_sent)
            return;
        m_sent = true;
        (m_api->*m_send)(request);
    }
    bool isSent() const { return m_sent; }

    // Runs the handler's body, then answers unless the body has. When the
    // body throws before it has answered, a cancelled or withdrawn dialog
    // call answers CANCELED and any other failure ERROR with its text; the
    // exception then passes on as it would have without this.
    template <typename Body>
    void run(Body &&body)
    {
        try {
            body();
        } catch (const InactivityTimeout &) {
            fail(mirel::CANCELED, QString(), false);
            throw;
        } catch (const DocumentException &e) {
            fail(mirel::ERROR, e.tr().ui(), e.isForCustomer());
            throw;
        } catch (const BasicException &e) {
            fail(mirel::ERROR, e.tr().ui(), false);
            throw;
        } catch (const std::exception &e) {
            fail(mirel::ERROR, QString::fromUtf8(e.what()), false);
            throw;
        }
        send();
    }

    Request request;

private:
    void fail(mirel::Result result, const QString &text, bool forCustomer)
    {
        if (m_sent)
            return;
        request.set_result(result);
        request.set_error(text.toStdString());
        request.set_forcustomer(forCustomer);
        send();
    }

    DravoMirelApi *m_api; // not owned
    Send m_send;
    bool m_sent = false;
};
