/*
 * Builds a sale document, passing document type 1 to the base.
 */
#include "saledocument.h"

SaleDocument::SaleDocument(QObject *parent)
    : AbstractDocument(1, parent)
{
}
