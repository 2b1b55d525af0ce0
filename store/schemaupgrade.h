#pragma once

class SqliteDatabase;

// The database carries the version of its schema (PRAGMA user_version). A file made by an
// older release is brought up to date when it is opened, in one transaction: all of it
// is done, or the file stays as it was. Versions:
//   1  the tables of the first release
//   2  the trigram search index over the catalogue, kept by triggers
//   3  user passwords kept as salted hashes, never as clear text
//   4  the print list follows the catalogue; the price of each goods' last label
//   5  a last label follows its goods' code; 调价标签's ticks go when the label is current again
//   6  a goods added again under its code is followed by the print list and its last label
// Files made before the version was kept say 0: they are 1, or 2 when they hold the index.
namespace SchemaUpgrade {

constexpr int currentVersion = 6;

int versionOf(SqliteDatabase &db);
// Does nothing for a file of the current version, or of a later one (a newer program's).
// Throws EngineError when a step fails; the file is then unchanged.
void bringUpToDate(SqliteDatabase &db);

} // namespace SchemaUpgrade
