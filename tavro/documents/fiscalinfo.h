#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

/*
 * The fiscal data of one document closed in a fiscal register, as the
 * register reports it: a plain gadget, so that its fields can be read by
 * name (see gadgetserialize::g2v).
 */
class FiscalInfo
{
    Q_GADGET
    Q_PROPERTY(int frNumber MEMBER frNumber)
    Q_PROPERTY(QString fn MEMBER fn)
    Q_PROPERTY(QString regNumber MEMBER regNumber)
    Q_PROPERTY(int fd MEMBER fd)
    Q_PROPERTY(QString fp MEMBER fp)
    Q_PROPERTY(int shift MEMBER shift)
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(int operation MEMBER operation)
    Q_PROPERTY(double sum MEMBER sum)
    Q_PROPERTY(QDateTime dateTime MEMBER dateTime)
public:
    int frNumber = 0;    // the register's number at the checkout
    QString fn;          // the fiscal storage's number
    QString regNumber;   // the register's registration number
    int fd = 0;          // the fiscal document's number
    QString fp;          // the fiscal sign
    int shift = 0;       // the shift's number
    int number = 0;      // the receipt's number within the shift
    int operation = 0;   // 1 sale, 2 return of a sale
    double sum = 0;      // the receipt's total
    QDateTime dateTime;  // when it was closed
};

Q_DECLARE_METATYPE(FiscalInfo)
