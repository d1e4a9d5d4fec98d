/*
 * Reads the simulated checkout's catalogue from the configuration once, in the constructor, and
 * answers every later lookup from its own copies. Each kind of data lives under its own group
 * prefix. groupsOf() turns each group under a prefix into its key prefix and the code or number
 * after it. The read methods fill the goods list, the per-code extras and barcode index, the
 * cards, the coupons, the weight barcode formats and the quantity limits. Nothing reads the
 * configuration again, so later changes show only in a new instance.
 */
#include "hostcatalogue.h"

#include "config.h"
#include "hostpaths.h"
#include "singleton.h"

#include <log4qt/logger.h>

#include <QFile>
#include <QRegularExpression>

namespace {

const QString kGoodsGroup = QStringLiteral("Tavro.goods.");
const QString kCardsGroup = QStringLiteral("Tavro.cards.");
const QString kCouponsGroup = QStringLiteral("Tavro.coupons.");
const QString kWeightBarcodes = QStringLiteral("Tavro.weightBarcodes:");
const QString kLimits = QStringLiteral("Tavro.limits:");

Log4Qt::Logger *logger()
{
    return Log4Qt::Logger::logger(QStringLiteral("simulated-checkout"));
}

// "Tavro.goods.<code>" groups and the like, with the part after the prefix.
QList<QPair<QString, QString>> groupsOf(const Config &config, const QString &prefix)
{
    QList<QPair<QString, QString>> groups;
    // Example: the group "Tavro.goods.1001" yields the key prefix "Tavro.goods.1001:" and the code
    // "1001", so keys are read as "Tavro.goods.1001:name". The prefix is escaped because its dots
    // are literal.
    const QString pattern = QRegularExpression::escape(prefix) + QStringLiteral(".+");
    for (const QString &group : config.getGroups(pattern))
        groups.append({group + QLatin1Char(':'), group.mid(prefix.size())});
    return groups;
}

// "1:89.90:Розничная, 2:79.90" — index, price and an optional name.
QList<TmcIndexPrice> indexPricesOf(const QStringList &items, const QString &code)
{
    QList<TmcIndexPrice> prices;
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char(':'));
        bool indexOk = false;
        bool priceOk = false;
        TmcIndexPrice price;
        price.index = parts.value(0).trimmed().toInt(&indexOk);
        price.price = parts.value(1).trimmed().toDouble(&priceOk);
        // Everything after the second colon is rejoined as the name, so names may contain colons;
        // "2:79.90" gives index 2, price 79.90 and no name. An entry whose index or price does not
        // parse is logged and dropped, and the others are kept.
        price.name = parts.mid(2).join(QLatin1Char(':')).trimmed();
        if (indexOk && priceOk)
            prices.append(price);
        else
            logger()->warn(QStringLiteral("Товар %1: цена по индексу \"%2\" не разобрана").arg(code, item));
    }
    return prices;
}

QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits.append(c);
    }
    return digits;
}

} // namespace

HostCatalogue::HostCatalogue()
{
    const Config &config = *Singleton<Config>::getInstance();
    readGoods(config);
    readCards(config);
    readCoupons(config);
    readBarcodes(config);
}

void HostCatalogue::readGoods(const Config &config)
{
    for (const auto &[group, code] : groupsOf(config, kGoodsGroup)) {
        const QString name = config.getString(group + QStringLiteral("name"));
        // Goods without a name are skipped with a warning, so none of their barcodes map to them
        // and they get no extras.
        if (name.isEmpty()) {
            logger()->warn(QStringLiteral("Товар %1 без названия (name) пропущен").arg(code));
            continue;
        }
        QSharedPointer<Tmc> tmc(new Tmc);
        tmc->setCode(code);
        tmc->setName(name);
        const QStringList barcodes = config.getStringList(group + QStringLiteral("barcodes"));
        tmc->setBarcodes(barcodes);
        // The first listed barcode becomes the main one; with none listed it is empty.
        tmc->setBarcode(barcodes.value(0));
        tmc->setPrice(config.getDouble(group + QStringLiteral("price"), 0));
        const QString unit = config.getString(group + QStringLiteral("unit"), QStringLiteral("шт")).trimmed();
        // Fractional defaults to true only for the kilogram unit, unless "fractional" says
        // otherwise.
        const bool fractional = config.getBool(group + QStringLiteral("fractional"), unit == QStringLiteral("кг"));
        tmc->setTmcUnit(TmcUnit(unit, fractional));
        tmc->setType(config.getInt(group + QStringLiteral("type"), 0));

        // The raw "quantityOptions" bits come first; the two flags only add bits and never clear
        // one already set.
        int options = config.getInt(group + QStringLiteral("quantityOptions"), 0);
        if (config.getBool(group + QStringLiteral("askQuantity"), false))
            options |= ETmcQuantityOptions::MANUAL_QUANTITY;
        if (config.getBool(group + QStringLiteral("weighed"), false))
            options |= ETmcQuantityOptions::WEIGHT;
        tmc->setQuantityOptions(options);

        QList<TmcCatalog> catalogs;
        for (const QString &catalog : config.getStringList(group + QStringLiteral("catalogues")))
            catalogs.append(TmcCatalog(catalog));
        tmc->setCatalogs(catalogs);
        tmc->setIndexPrices(indexPricesOf(config.getStringList(group + QStringLiteral("indexPrices")), code));
        tmc->setTaraMode(config.getInt(group + QStringLiteral("taraMode"), 0));
        tmc->setTaraCapacity(config.getDouble(group + QStringLiteral("taraCapacity"), 0));

        GoodsExtras extras;
        extras.picture = config.getString(group + QStringLiteral("picture")).trimmed();
        extras.pickListGroup = config.getString(group + QStringLiteral("pickListGroup")).trimmed();
        extras.askQuantityWhenTyped = config.getBool(group + QStringLiteral("askQuantityWhenTyped"), false);
        // A picture name with a path or ".." is dropped here, so goodsPicture() only ever opens
        // files directly inside the pictures folder.
        if (!extras.picture.isEmpty() && !isPlainFileName(extras.picture)) {
            logger()->warn(QStringLiteral("Товар %1: картинка \"%2\" должна быть именем файла в папке картинок")
                               .arg(code, extras.picture));
            extras.picture.clear();
        }

        m_goods.append(tmc);
        m_extras.insert(code, extras);
        // A barcode listed for several goods maps to the goods read last, since the hash keeps one
        // code per barcode.
        for (const QString &barcode : barcodes)
            m_codeByBarcode.insert(barcode, code);
    }
}

void HostCatalogue::readCards(const Config &config)
{
    for (const auto &[group, number] : groupsOf(config, kCardsGroup)) {
        HostCard card;
        card.number = number;
        card.name = config.getString(group + QStringLiteral("name"), number);
        card.phone = config.getString(group + QStringLiteral("phone")).trimmed();
        card.paymentCode = config.getString(group + QStringLiteral("paymentCode")).trimmed();
        card.blocked = config.getBool(group + QStringLiteral("blocked"), false);
        card.kind = config.getString(group + QStringLiteral("kind"), QStringLiteral("discount")).trimmed();
        card.balance = config.getDouble(group + QStringLiteral("balance"), 0);
        card.verifyError = config.getString(group + QStringLiteral("verifyError")).trimmed();
        // verify defaults to true whenever verifyError is set, so a card given only an error is
        // still verified and fails.
        card.verify = config.getBool(group + QStringLiteral("verify"), !card.verifyError.isEmpty());
        m_cards.append(card);
    }
}

void HostCatalogue::readCoupons(const Config &config)
{
    for (const auto &[group, number] : groupsOf(config, kCouponsGroup))
        m_coupons.insert(number, HostCoupon{number, config.getString(group + QStringLiteral("campaign"))});
}

void HostCatalogue::readBarcodes(const Config &config)
{
    // Every prefix shares the same code and weight lengths, 5 and 5 by default.
    const int codeLength = config.getInt(kWeightBarcodes + QStringLiteral("codeLength"), 5);
    const int weightLength = config.getInt(kWeightBarcodes + QStringLiteral("weightLength"), 5);
    for (const QString &prefix : config.getStringList(kWeightBarcodes + QStringLiteral("prefixes")))
        m_weightFormats.append(BcodeParser::WeightFormat{prefix, codeLength, weightLength});
    // A missing limit keeps the member default, 0.001 or 9999.999.
    m_minQuantity = config.getDouble(kLimits + QStringLiteral("minQuantity"), m_minQuantity);
    m_maxQuantity = config.getDouble(kLimits + QStringLiteral("maxQuantity"), m_maxQuantity);
}

bool HostCatalogue::asksQuantityWhenTyped(const QString &code) const
{
    // An unknown code gives a default GoodsExtras, so the answer is false.
    return m_extras.value(code).askQuantityWhenTyped;
}

QString HostCatalogue::pickListGroup(const QString &code) const
{
    return m_extras.value(code).pickListGroup;
}

QByteArray HostCatalogue::goodsPicture(const QString &codeOrBarcode) const
{
    // A goods code wins over a barcode with the same text. Input that is neither maps to an empty
    // code, whose extras have no picture, so the result is empty.
    const QString code = m_extras.contains(codeOrBarcode) ? codeOrBarcode : m_codeByBarcode.value(codeOrBarcode);
    const QString fileName = m_extras.value(code).picture;
    if (fileName.isEmpty())
        return {};
    QFile file(picturesFolder() + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        logger()->warn(QStringLiteral("Картинка товара %1 не прочитана: %2").arg(code, file.fileName()));
        return {};
    }
    return file.readAll().toBase64();
}

std::optional<HostCard> HostCatalogue::findCard(int numberType, const QString &value) const
{
    const QString wanted = value.trimmed();
    // Blank or whitespace-only input finds nothing. The digits are taken before that check but are
    // used only for phone numbers.
    const QString wantedDigits = digitsOf(wanted);
    if (wanted.isEmpty())
        return std::nullopt;
    // Cards are scanned in the order they were read, and the first match wins.
    for (const HostCard &card : m_cards) {
        bool match = false;
        switch (numberType) {
        case 1: // phone numbers match by their digits: "+7 900 123-45-67" is "79001234567"
            match = !wantedDigits.isEmpty() && digitsOf(card.phone) == wantedDigits;
            break;
        case 6:
            // A card without a payment code never matches this number type.
            match = !card.paymentCode.isEmpty() && card.paymentCode == wanted;
            break;
        // Any other number type, 0 included, compares the trimmed value with the card number
        // exactly.
        default:
            match = card.number == wanted;
            break;
        }
        if (match)
            return card;
    }
    return std::nullopt;
}

std::optional<HostCoupon> HostCatalogue::findCoupon(const QString &number) const
{
    const auto it = m_coupons.constFind(number.trimmed());
    if (it == m_coupons.constEnd())
        return std::nullopt;
    return *it;
}

QString HostCatalogue::picturesFolder()
{
    return HostPaths::resolve(QStringLiteral("/bellmora/cash/data/pictures"));
}

bool HostCatalogue::isPlainFileName(const QString &fileName)
{
    // Any name containing "..", even "a..b.png", is refused, as is "." and any name with either
    // kind of slash.
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'))
        && !fileName.contains(QStringLiteral("..")) && fileName != QStringLiteral(".");
}
