#pragma once

class PostgresDatabase;

// Creates the goods catalogue `sp` on a PostgreSQL server, with the extensions and
// indexes its searches need; what is already there stays. Refuses a database whose
// character classes (LC_CTYPE) are not C: there, more than Latin letters compare alike.
void createServerCatalogue(PostgresDatabase &db);
