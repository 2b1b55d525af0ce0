#pragma once

#include <QStringList>

class PostgresDatabase;

// The columns of `sp` in their order, the same on a station's file and on the server.
QStringList catalogueColumns();

// Creates the goods catalogue `sp` on a PostgreSQL server, with the extensions and
// indexes its searches need; what is already there stays. Refuses a database whose
// character classes (LC_CTYPE) are not C: there, more than Latin letters compare alike.
void createServerCatalogue(PostgresDatabase &db);

// Refuses a database that holds no goods catalogue made by createServerCatalogue: a
// station pointed there would find no goods, or goods of another program. Refuses too one
// made by an earlier version, until createServerCatalogue brings its search indexes up to date.
void requireServerCatalogue(PostgresDatabase &db);
