#pragma once

#include "catalogue.h"
#include "tmc.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <optional>

class Config;

// A loyalty card of the simulated checkout.
struct HostCard
{
    QString number;
    QString name;
    QString phone;
    QString paymentCode;
    bool blocked = false;
    // "discount" (no balance) or "bonus" (with `balance`).
    QString kind;
    double balance = 0;
    // The card is to be verified before payment; verification fails with
    // `verifyError` when that is not empty.
    bool verify = false;
    QString verifyError;

    bool isBonus() const { return kind == QLatin1String("bonus"); }
};

// A coupon that the simulated checkout accepts.
struct HostCoupon
{
    QString number;
    QString campaign;
};

/*
 * The simulated checkout's data, read from the host configuration tree when
 * first reached (Singleton<HostCatalogue>): goods cards, loyalty cards,
 * coupons, weight barcode formats, quantity limits and the goods pictures'
 * file names. The README's "Simulated checkout data" documents every group
 * and key. The core's services that hand the data out take it from here
 * when they are created (TmcFactory, BcodeParser, DictionariesDao) or asked
 * (ModifiersLogic's limits), so a reset core reads the tree again.
 *
 * Pictures are read only from picturesFolder(), by the file names that the
 * catalogue gives; a name with a path in it is refused. Main thread only.
 */
class HostCatalogue
{
public:
    HostCatalogue();

    // The goods cards in the order of their codes.
    QList<QSharedPointer<Tmc>> goods() const { return m_goods; }
    // Whether the goods (by goods code) ask for a quantity when their code
    // is typed on the keyboard.
    bool asksQuantityWhenTyped(const QString &code) const;
    // The pick-list group of the goods; empty when none.
    QString pickListGroup(const QString &code) const;
    // The goods' picture (by goods code or any of their barcodes) as base64
    // text; empty when there is none or its file cannot be read.
    QByteArray goodsPicture(const QString &codeOrBarcode) const;

    // Card number types of the card action: 0 the number, 1 a phone number,
    // 6 a payment code.
    std::optional<HostCard> findCard(int numberType, const QString &value) const;
    std::optional<HostCoupon> findCoupon(const QString &number) const;

    QList<BcodeParser::WeightFormat> weightFormats() const { return m_weightFormats; }
    double minQuantity() const { return m_minQuantity; }
    double maxQuantity() const { return m_maxQuantity; }

    // The folder of the goods pictures ("/bellmora/cash/data/pictures", moved).
    static QString picturesFolder();
    // Whether `fileName` names a file right inside the pictures folder.
    static bool isPlainFileName(const QString &fileName);

private:
    struct GoodsExtras
    {
        QString picture;
        QString pickListGroup;
        bool askQuantityWhenTyped = false;
    };

    void readGoods(const Config &config);
    void readCards(const Config &config);
    void readCoupons(const Config &config);
    void readBarcodes(const Config &config);

    QList<QSharedPointer<Tmc>> m_goods;
    QHash<QString, GoodsExtras> m_extras;   // by goods code
    QHash<QString, QString> m_codeByBarcode;
    QList<HostCard> m_cards;
    QHash<QString, HostCoupon> m_coupons;   // by number
    QList<BcodeParser::WeightFormat> m_weightFormats;
    double m_minQuantity = 0.001;
    double m_maxQuantity = 9999.999;
};
