#pragma once

#include "fiscalregister.h"

#include <QMap>
#include <QObject>

#include <memory>

/*
 * The checkout's fiscal registers, by number. The stand-in has one, read
 * from the group "Tavro.fiscal" of the host configuration when the
 * collection is made (see the README), unless that group says the checkout
 * works without one. Main thread only.
 */
class FRCollection : public QObject
{
    Q_OBJECT
public:
    explicit FRCollection(QObject *parent = nullptr);
    ~FRCollection() override;

    // The register numbered `number`; null when there is none.
    FiscalRegister *getFr(int number) const;
    // The register that documents are closed in; null when there is none.
    FiscalRegister *mainFr() const;

    // Whether the checkout works with a fiscal register at all.
    bool isFiscal() const { return !m_registers.empty(); }
    // Whether the shift of the main register is open.
    bool isShiftOpen() const;

    bool isCloseWithoutPrintSupported() const { return m_closeWithoutPrint; }
    void setCloseWithoutPrintSupported(bool on) { m_closeWithoutPrint = on; }

private:
    std::map<int, std::unique_ptr<FiscalRegister>> m_registers;
    bool m_closeWithoutPrint = true;
};
