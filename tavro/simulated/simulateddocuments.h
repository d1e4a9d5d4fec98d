#pragma once

class ActionQueueController;
class DocumentsDao;

/*
 * The simulated checkout's store of documents and the commands that show
 * it.
 *
 * seed() fills a new store from the host configuration: the group
 * "Tavro.documents" with "seed" (how many closed sale receipts to make, 0
 * by default), "perShift" (receipts per shift, 50) and "cashiers" (the
 * cashiers' names, taken in turn per shift). The receipts are made from the
 * goods of HostCatalogue, paid in cash, in closed shifts one day apart
 * on the fiscal register of FRCollection;
 * the README's "Stored documents" documents the exact numbers.
 *
 * install() sets the commands:
 * - 215, view a document: the shift table (dialog 85), the document table
 *   of the chosen shift (86), then the document's view (87); false when a
 *   table ends without a choice;
 * - 216, a report by date: the table of report dates (201), then a message
 *   that the report for the chosen date was printed; false without a date.
 */
namespace SimulatedDocuments {
void seed(DocumentsDao &store);
// The shift that documents closed in this run join: the store's open shift
// (one without a closing time), opened now when the store has none, with
// the fiscal register's shift number and serial number (without a register
// its number is its id) and the session's cashier. Returns its id.
int openShift(DocumentsDao &store);
void install(ActionQueueController *queue);
}
