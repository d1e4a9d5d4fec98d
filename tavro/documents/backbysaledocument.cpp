/*
 * Fixes the document type at 25 for every return by sale receipt.
 */
#include "backbysaledocument.h"

BackBySaleDocument::BackBySaleDocument(QObject *parent)
    : AbstractDocument(25, parent)
{
}
