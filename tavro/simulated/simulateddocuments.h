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
 * goods of HostCatalogue, paid in cash, in closed shifts one day apart;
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
void install(ActionQueueController *queue);
}
