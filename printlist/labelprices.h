#pragma once

#include <QVector>

class SqliteDatabase;

// The price each goods' last label carried, and the goods whose catalogue price has moved
// away from it since (调价标签): the shelf labels to print anew on a price-change day.
namespace LabelPrices {

// Remembers, for the goods of these print-list rows (their ids), the price and copies they
// were just printed with. Rows without a goods code are no goods of the catalogue.
void remember(SqliteDatabase &db, const QVector<qint64> &printedRows);

// Puts every goods whose catalogue price differs from its last label into the print list,
// ticked, with the copies of that label's run; a goods the list holds already is ticked
// there. One transaction. Returns how many goods that is.
int addRepriced(SqliteDatabase &db);

} // namespace LabelPrices
