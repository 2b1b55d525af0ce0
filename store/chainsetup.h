#pragma once

#include <QString>
#include <QStringList>

// Setting up a chain of shops on one goods catalogue: the catalogue on a PostgreSQL server,
// and each station's trfp.mdb pointed at it. Every failure throws an EngineError naming
// the server or file; nothing is half done.
namespace ChainSetup {

// Makes the goods catalogue on the server `connectionInfo` names: its database when the
// server has none of that name yet (character classes and collation C, as the catalogue
// needs), then the table and its indexes. With `loadFrom` (a station's trfp.mdb) it loads
// that file's goods into the catalogue, which must hold none yet. Returns what it did.
QStringList setUpServerCatalogue(const QString &connectionInfo, const QString &loadFrom = QString());

// Points the station whose files are in `folder` at the server catalogue `connectionInfo`
// names, once the server is reached, holds a catalogue of this program's layout and the
// account may read it and its changes; an empty text gives the station its own catalogue
// back (the goods of its copy). A text with a password is refused. Returns what it did.
QString pointStation(const QString &folder, const QString &connectionInfo);

// Removes the server's record of changes and its tombstones older than `days` days (run
// daily from cron); stations that did not sync since take a fresh copy by themselves.
QStringList prune(const QString &connectionInfo, int days);

// Brings back the goods deleted since `since` (a time the server reads, "2026-12-14 09:00"),
// as they were, unless the catalogue holds goods of their number or code again.
QStringList restoreDeleted(const QString &connectionInfo, const QString &since);

} // namespace ChainSetup
