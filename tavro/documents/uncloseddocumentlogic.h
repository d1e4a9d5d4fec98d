#pragma once

#include "abstractdocument.h"

#include <QSharedPointer>
#include <QString>

/*
 * The document that a run of the checkout left unfinished. The core keeps
 * the open current document on disk after every action, so that a process
 * that is killed in the middle of a sale finds its receipt again at the next
 * start. Writes are atomic (write, then rename): a write cut short leaves
 * the previous state, never a file that fails to load.
 *
 * Each position keeps the code of its goods card; when the document is
 * read back the card is taken from TmcFactory again, so a restored position
 * has the goods' unit and options as the catalogue gives them. A position
 * whose card has left the catalogue keeps the copy that was stored.
 *
 * Reached through MockFactory<UnclosedDocumentLogic>. Main thread only.
 */
class UnclosedDocumentLogic
{
public:
    virtual ~UnclosedDocumentLogic() = default;

    // Makes the document left open by an earlier run the session's current
    // document. True when there was one.
    virtual bool restore(bool showMessage);

    // The file of the open document ("/bellmora/cash/data/unclosed.json", moved).
    static QString storePath();
    // Writes the document, or removes the file when it is not open.
    static bool save(const AbstractDocument &document);
    // Saves the session's current document.
    static void sync();
    // The stored document, or null when there is none or it cannot be read.
    static QSharedPointer<AbstractDocument> load();
};
