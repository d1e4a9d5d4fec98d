/*
 * Defines AbstractDocument's constructor, which only stores the document type; the status starts
 * CLOSED.
 */
#include "abstractdocument.h"

AbstractDocument::AbstractDocument(int type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{
}
