#pragma once

#include <QtGlobal>

class PostgresDatabase;
class SqliteDatabase;

// Loads a station's goods catalogue (its file's `sp`) into a server catalogue that holds
// no goods yet, in one transaction: every row keeps its 编号, and the server numbers new
// goods after every number the station ever gave, so codes on printed labels and in
// print lists stay the goods they were. A server catalogue that already holds goods is
// refused: two catalogues are never mixed. Returns the number of goods loaded.
qint64 loadCatalogueOntoServer(SqliteDatabase &file, PostgresDatabase &server);
