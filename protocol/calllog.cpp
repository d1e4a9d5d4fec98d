// The client's call log: every request, answer and event as JSON (see
// calljson.h), long texts cut unless trace is on.
#include "dravomirelapi.h"

#include "calljson.h"

#include <log4qt/logger.h>

using google::protobuf::Message;

namespace {

// What trimLogMessage() keeps of a long text.
constexpr int kShownChars = 1000;

// The JSON of `message` for a line that trimLogMessage() will cut unless
// `trace`: only as much of a long text as the cut keeps is printed.
QString shownJson(const Message &message, const Message *request, bool trace)
{
    return trace ? calljson::print(message, request) : calljson::printHead(message, kShownChars, request);
}

} // namespace

void DravoMirelApi::logRequest(const QString &name, const Message &request) const
{
    if (!m_logger->isInfoEnabled())
        return;
    const QString json = trimLogMessage(shownJson(request, nullptr, m_logger->isTraceEnabled()));
    m_logger->info(QStringLiteral("Вызов %1, параметры: %2").arg(name, json));
}

void DravoMirelApi::logReply(const QString &name, const grpc::Status &status, const Message *reply,
                             const Message *request) const
{
    if (!m_logger->isInfoEnabled())
        return;
    const QString code = statusCodeName(status.error_code());
    if (!status.ok()) {
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2, Сообщение: %3")
                           .arg(name, code, QString::fromStdString(status.error_message())));
    } else if (reply) {
        const QString json = trimLogMessage(shownJson(*reply, request, m_logger->isTraceEnabled()));
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2, Результат: %3").arg(name, code, json));
    } else {
        m_logger->info(QStringLiteral("Ответ на %1, Статус: %2").arg(name, code));
    }
}

// `request` is the call's request when `message` is its reply: whether a
// reply carries a secret may depend on what was asked.
QString DravoMirelApi::msgToJson(const Message *message, const Message *request) const
{
    if (!message)
        return QStringLiteral("{}");
    return calljson::print(*message, request);
}

QString DravoMirelApi::trimLogMessage(const QString &text) const
{
    if (m_logger->isTraceEnabled() || text.size() < kShownChars)
        return text;
    return text.left(kShownChars) + QStringLiteral("...");
}

QString DravoMirelApi::statusCodeName(int code)
{
    static const char *const kNames[] = {
        "OK", "CANCELLED", "UNKNOWN", "INVALID_ARGUMENT", "DEADLINE_EXCEEDED", "NOT_FOUND",
        "ALREADY_EXISTS", "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
        "ABORTED", "OUT_OF_RANGE", "UNIMPLEMENTED", "INTERNAL", "UNAVAILABLE", "DATA_LOSS",
        "UNAUTHENTICATED",
    };
    if (code < 0 || code >= int(sizeof(kNames) / sizeof(kNames[0])))
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(kNames[code]);
}
