/*
 * Replaces the session's current document with a new, empty SaleDocument.
 */
#include "services.h"

#include "saledocument.h"
#include "session.h"
#include "singleton.h"

void DocumentFacade::newDocument()
{
    Singleton<Session>::getInstance()->setDocument(QSharedPointer<AbstractDocument>(new SaleDocument));
}
