/*
 * Builds a Certificate from the host configuration group named after its number, less what
 * CertificateLayer has recorded as spent on that number. It also sets the layer's availability and
 * runs its two checks. A failing check leaves its text in the layer for getErrorText().
 */
#include "certificate.h"
#include "certificatelayer.h"

#include "config.h"
#include "singleton.h"

Certificate::Certificate(EInput::Source source, const QString &number, bool saleDocument)
    : m_number(number)
    , m_source(source)
    , m_saleDocument(saleDocument)
{
    const QString group = QStringLiteral("Tavro.certificates.") + number;
    Config *config = Singleton<Config>::getInstance();
    // A certificate is known only when its number is non-empty and its group has at least one key.
    // Otherwise the fields keep their defaults: balance 0, not blocked, not spendable.
    m_known = !number.isEmpty() && !config->getChildKeys(group).isEmpty();
    if (!m_known)
        return;
    const QString prefix = group + QLatin1Char(':');
    // The balance is the configured balance less this run's spending. For example, 100 configured
    // with 30 spent gives 70. A missing key reads as 0, so the balance can go negative.
    m_balance = config->getDouble(prefix + QStringLiteral("balance"), 0)
        - Singleton<CertificateLayer>::getInstance()->spent(number);
    m_status = config->getString(prefix + QStringLiteral("status"), QStringLiteral("Активен"));
    m_spendable = config->getBool(prefix + QStringLiteral("spendable"), true);
    m_blocked = config->getBool(prefix + QStringLiteral("blocked"), false);
}

void CertificateLayer::setAvailable(bool available)
{
    m_available = available;
    // Becoming available clears the error text. The checks below never clear it on success, so an
    // earlier failure's text stays until it is overwritten.
    m_errorText = available ? tr::Tr()
                            : tr::Tr(QStringLiteral("certificateSystemUnavailable"),
                                     QStringLiteral("Сервер сертификатов недоступен"));
}

bool CertificateLayer::checkExists(const Certificate &certificate)
{
    if (certificate.isKnown())
        return true;
    m_errorText = tr::Tr(QStringLiteral("certificateNotFound"), QStringLiteral("Сертификат не найден"));
    return false;
}

bool CertificateLayer::checkNotBlocked(const Certificate &certificate)
{
    if (!certificate.isBlocked())
        return true;
    m_errorText = tr::Tr(QStringLiteral("certificateBlocked"), QStringLiteral("Сертификат заблокирован"));
    return false;
}
