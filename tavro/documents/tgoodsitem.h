#pragma once

#include "tmc.h"
#include "tmcunit.h"

#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

/*
 * A position of a receipt: the goods card and what was sold of it. Plain
 * data; the quantity is in the position's unit, sums and prices in the
 * document's currency.
 */
class TGoodsItem
{
public:
    virtual ~TGoodsItem() = default;

    QSharedPointer<Tmc> getTmc() const { return m_tmc; }
    void setTmc(const QSharedPointer<Tmc> &tmc) { m_tmc = tmc; }

    // The number of the position in its document.
    int getPosnum() const { return m_posnum; }
    void setPosnum(int posnum) { m_posnum = posnum; }
    // The kind of the position's operation (50 a sale of goods).
    int getOpcode() const { return m_opcode; }
    void setOpcode(int opcode) { m_opcode = opcode; }

    QString getBcode() const { return m_bcode; }
    void setBcode(const QString &bcode) { m_bcode = bcode; }
    QString getName() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString getTruncatedName() const { return m_name.left(40); }
    TmcUnit getTmcUnit() const { return m_unit; }
    void setTmcUnit(const TmcUnit &unit) { m_unit = unit; }

    double getPrice() const { return m_price; }
    void setPrice(double price) { m_price = price; }
    double getQuantity() const { return m_quantity; }
    double getBquant() const { return m_quantity; }
    void setQuantity(double quantity) { m_quantity = quantity; }
    // How the quantity was given (2 entered, 4 from the scale).
    int getBquantMode() const { return m_bquantMode; }
    void setBquantMode(int mode) { m_bquantMode = mode; }
    // The quantity that may still be returned; null when not known.
    QVariant getQuantBack() const { return m_quantBack; }
    void setQuantBack(const QVariant &quantity) { m_quantBack = quantity; }
    double getSumb() const { return m_sumb; }
    void setSumb(double sum) { m_sumb = sum; }
    double getDiscountAbsolute() const { return m_discountAbsolute; }
    void setDiscountAbsolute(double discount) { m_discountAbsolute = discount; }

    QString getConsultantName() const { return m_consultantName; }
    void setConsultantName(const QString &name) { m_consultantName = name; }
    // The soft receipt (order) that the position came from; empty when none.
    QString getSoftCheckId() const { return m_softCheckId; }
    void setSoftCheckId(const QString &id) { m_softCheckId = id; }
    // The barcode of the goods kit that the position is part of; empty when none.
    QString getGoodsKitBarcode() const { return m_goodsKitBarcode; }
    void setGoodsKitBarcode(const QString &barcode) { m_goodsKitBarcode = barcode; }
    QStringList getTags() const { return m_tags; }
    void setTags(const QStringList &tags) { m_tags = tags; }

    // Whether one of the goods card's prices is still to be chosen.
    bool isSelectPriceNeed() const { return m_selectPriceNeed; }
    void setSelectPriceNeed(bool need) { m_selectPriceNeed = need; }

private:
    QSharedPointer<Tmc> m_tmc;
    int m_posnum = 0;
    int m_opcode = 50;
    QString m_bcode;
    QString m_name;
    TmcUnit m_unit;
    double m_price = 0;
    double m_quantity = 0;
    int m_bquantMode = 0;
    QVariant m_quantBack;
    double m_sumb = 0;
    double m_discountAbsolute = 0;
    QString m_consultantName;
    QString m_softCheckId;
    QString m_goodsKitBarcode;
    QStringList m_tags;
    bool m_selectPriceNeed = false;
};

Q_DECLARE_METATYPE(QSharedPointer<TGoodsItem>)
