// The front-end events that work on the receipt, the prompts while goods
// are added, and the receipt mirror with the enabled commands. Owns frNumber
// (written by the close hook), tags and the payment failure tables (read
// here, filled by init).
#include "dravomirel.h"

void DravoMirel::evAddItem(const mirel::Event &) { notSupportedYet("evAddItem"); }
void DravoMirel::evClose(const mirel::Event &) { notSupportedYet("evClose"); }
void DravoMirel::evGetProduct(const mirel::Event &) { notSupportedYet("evGetProduct"); }
void DravoMirel::evRemoveItem(const mirel::Event &) { notSupportedYet("evRemoveItem"); }
void DravoMirel::evChangeQuantity(const mirel::Event &) { notSupportedYet("evChangeQuantity"); }
void DravoMirel::evGetPickList(const mirel::Event &) { notSupportedYet("evGetPickList"); }
void DravoMirel::evCheckItems(const mirel::Event &) { notSupportedYet("evCheckItems"); }
void DravoMirel::evReturn(const mirel::Event &) { notSupportedYet("evReturn"); }
void DravoMirel::evReturnSelect(const mirel::Event &) { notSupportedYet("evReturnSelect"); }
void DravoMirel::evReturnSelected(const mirel::Event &) { notSupportedYet("evReturnSelected"); }
void DravoMirel::evGetCashBalance(const mirel::Event &) { notSupportedYet("evGetCashBalance"); }
void DravoMirel::evMoneyOperation(const mirel::Event &) { notSupportedYet("evMoneyOperation"); }
void DravoMirel::evCanOpenCheck(const mirel::Event &) { notSupportedYet("evCanOpenCheck"); }
void DravoMirel::evSaleCertificate(const mirel::Event &) { notSupportedYet("evSaleCertificate"); }
void DravoMirel::evSearchImage(const mirel::Event &) { notSupportedYet("evSearchImage"); }

void DravoMirel::quantityRequired(const QSharedPointer<TGoodsItem> &) { notSupportedYet("quantityRequired"); }
void DravoMirel::weightRequired(const QSharedPointer<TGoodsItem> &) { notSupportedYet("weightRequired"); }
void DravoMirel::manualQuantityRequired(const QString &, EInput::Source) { notSupportedYet("manualQuantityRequired"); }
void DravoMirel::selectPrice() { notSupportedYet("selectPrice"); }
void DravoMirel::verifyCards() { notSupportedYet("verifyCards"); }
void DravoMirel::askForTara(int, bool, const QSharedPointer<TGoodsItem> &) { notSupportedYet("askForTara"); }
core::BasicDialog::Result DravoMirel::scanDataMatrix(const QSharedPointer<TGoodsItem> &) const
{
    notSupportedYet("scanDataMatrix");
    return core::BasicDialog::Result();
}
void DravoMirel::requestScanDiscount(const Tmc &) {}
