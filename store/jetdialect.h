#pragma once

#include <QString>
#include <QStringList>

// The program's statements are written in the Jet dialect of SQL. This turns one of them
// into what SQLite runs: "delete * from", "select top N", "UPDATE t SET t.col", and
// parameter names in any letter case (":CJ" and ":cj" are one parameter). Text inside
// quotes is never touched.
QString translateJetSql(const QString &jetSql);

// The tables a statement reads or writes, in lower case, each once.
QStringList tablesNamed(const QString &jetSql);

// The same statement as a PostgreSQL server runs it, over the catalogue's columns as the
// server keeps them (text without regard to Latin letter case, collation C): LIKE matches
// Latin letters in either case with no escape character, iif becomes CASE, true and false
// compared with a flag the numbers SQLite has for them, Null sorts as in SQLite, a table read without an order
// comes in the order of entry, SQLite's index hints go, and names beyond Latin letters are
// quoted. Parameters (:name, ?N or ?) become $1, $2, ...; `parameters` names them in that
// order (a positional one by its number). Throws EngineError for a statement it cannot
// carry over faithfully.
struct PostgresSql {
    QString sql;
    QStringList parameters;
};
PostgresSql translateJetSqlForPostgres(const QString &jetSql);
