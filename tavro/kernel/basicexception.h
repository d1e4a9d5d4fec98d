#pragma once

#include "tr.h"

#include <stdexcept>

/*
 * The core's failures. Every kind carries a translatable text; what() gives
 * its Russian rendering as UTF-8.
 */
class BasicException : public std::runtime_error
{
public:
    explicit BasicException(const tr::Tr &text)
        : std::runtime_error(text.ru().toStdString())
        , m_tr(text)
    {
    }
    explicit BasicException(const QString &text)
        : BasicException(tr::Tr(QStringLiteral("undefined"), text))
    {
    }

    const tr::Tr &tr() const { return m_tr; }

private:
    tr::Tr m_tr;
};

// A failure of the document's logic; forCustomer: its text is meant for
// the customer rather than the attendant.
class DocumentException : public BasicException
{
public:
    using BasicException::BasicException;
    DocumentException(const tr::Tr &text, bool forCustomer)
        : BasicException(text)
        , m_forCustomer(forCustomer)
    {
    }

    bool isForCustomer() const { return m_forCustomer; }

private:
    bool m_forCustomer = false;
};

class BarcodeNotFoundException : public DocumentException
{
public:
    using DocumentException::DocumentException;
};

class CanceledByUser : public BasicException
{
public:
    using BasicException::BasicException;
};

class ValutException : public BasicException
{
public:
    using BasicException::BasicException;
};

class ActionException : public BasicException
{
public:
    using BasicException::BasicException;
};

class ActionFail : public ActionException
{
public:
    using ActionException::ActionException;
    // actionName: the failed action's display name, carried beside the text.
    ActionFail(const tr::Tr &text, const QString &actionName)
        : ActionException(text)
        , m_actionName(actionName)
    {
    }

    QString actionName() const { return m_actionName; }

private:
    QString m_actionName;
};

// A dialog that nobody answered in time, or that the far side cancelled.
class InactivityTimeout : public ActionException
{
public:
    using ActionException::ActionException;
};

namespace control {

class ActionNotFoundException : public BasicException
{
public:
    using BasicException::BasicException;
};

} // namespace control

// A device driver's failure; not one of the core's own kinds.
class DriverException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;

    // The driver's text, as the core shows it.
    tr::Tr tr() const { return tr::Tr(QStringLiteral("undefined"), QString::fromUtf8(what())); }
};
