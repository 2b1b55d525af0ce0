#pragma once

#include <QVariant>
#include <QVector>

class SqliteDatabase;

// The price each goods' last label carried, and the goods whose catalogue price has moved
// away from it since (调价标签): the shelf labels to print anew on a price-change day.
namespace LabelPrices {

// Remembers, for the goods of these print-list rows (their ids), the price and copies they
// were just printed with. Rows without a goods code are no goods of the catalogue.
void remember(SqliteDatabase &db, const QVector<qint64> &printedRows);

// How many goods of the catalogue have a price their last label does not show.
int repricedCount(SqliteDatabase &db);

// Puts every goods whose catalogue price differs from its last label into the print list,
// ticked, with the copies of that label's run; a goods the list holds already is ticked
// there and takes those copies and the catalogue's values. Once the price is back to the label's, the rows are
// unticked again. One transaction. Returns how many goods that is.
int addRepriced(SqliteDatabase &db);

// The operator asked for a label of the goods of this code (a scan, a pick): its row stays
// ticked whatever its price does.
void askedFor(SqliteDatabase &db, const QVariant &code);

} // namespace LabelPrices
