#pragma once

#include <QString>

namespace brenvik {

class ClientDataSet;

// What the agent reads of the current row of a print queue data set. The values come from the
// server as any other data: each is checked before it is used.

// The row's Id as text; empty when the queue has no such field.
QString QueueRowId(const ClientDataSet& DS);

// The row's document as a log names it: its kind and number ("Фактура 0000001234", from the fields
// DocumentType and DocumentNo when the queue has them) and the row's Id ("queue row 7").
QString QueueRowDocument(const ClientDataSet& DS);

// Whether an Id can key the row's deletion: a whole number (a row printed under any other Id could
// not be deleted afterwards).
bool IsUsableQueueRowId(const QString& id);

// The copies the row's Quantity asks for: 0 for an empty value. A stored value that is no whole
// number of copies ("abc", 2.5, 4294967297: another program wrote it) raises Exception naming the
// row (rowId) and the value, never a number made up from it.
int QueueRowQuantity(const ClientDataSet& DS, const QString& rowId);

} // namespace brenvik
