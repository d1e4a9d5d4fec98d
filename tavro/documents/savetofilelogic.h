#pragma once

#include <QSharedPointer>
#include <QString>

class AbstractDocument;

// Writes a document to the checkout's store of open documents; reached
// through MockFactory<SaveToFileLogic>.
class SaveToFileLogic
{
public:
    virtual ~SaveToFileLogic() = default;

    // `note`: a text stored with the document (may be empty).
    virtual void save(const QSharedPointer<AbstractDocument> &document, const QString &note);
};
