#pragma once

#include <QString>

class SqliteDatabase;

// Where a station's goods catalogue lives. By default in its own database file; a station
// of a chain may be pointed at a catalogue on a PostgreSQL server, which its file then
// records as a libpq connection text ("service=chain", "host=... dbname=..."). The text
// never holds a password: that stands in libpq's password file (~/.pgpass) alone.
namespace CatalogueLocation {

// The recorded connection text; empty when the catalogue is the file's own `sp`.
QString read(SqliteDatabase &db);
// Records `connectionInfo` (replacing what was recorded); an empty text, one libpq does
// not understand, or one that carries a password in any form, is refused with an EngineError.
void write(SqliteDatabase &db, const QString &connectionInfo);
// Why a connection text may not be recorded; empty when it may.
QString refusal(const QString &connectionInfo);
// The catalogue is the file's own again: the goods of the copy stay as its own.
void remove(SqliteDatabase &db);

} // namespace CatalogueLocation
