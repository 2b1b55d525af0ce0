/*
 * Keeps a station's chosen printer, printer resolutions and next sheet positions in one of two
 * ways: RunPrinters holds them in memory for the program's run, and StationPrintersInDatabase
 * holds them in two SQLite tables of the station's database. The database readers look for their
 * table first. When it is missing they give the same empty answers as the memory version (empty
 * name, 0, 1), so reading never creates anything. The writers create their table on first use.
 */
#include "stationprinters.h"

#include "connection.h"
#include "sqlite.h"

#include <QHash>

namespace {

// Remembered for the run of the program only.
class RunPrinters : public StationPrinters {
public:
    QString chosenPrinter() override { return m_chosen; }
    void setChosenPrinter(const QString &printer) override { m_chosen = printer; }
    // A printer never set gives 0, the "not known" answer, through value()'s default.
    int dotsPerInch(const QString &printer) override { return m_dotsPerInch.value(printer); }
    void setDotsPerInch(const QString &printer, int dotsPerInch) override { m_dotsPerInch.insert(printer, dotsPerInch); }
    // A template never set gives 1, the top left of a fresh sheet.
    int nextSheetPosition(const QString &templateName) override { return m_sheetPositions.value(templateName, 1); }
    void setNextSheetPosition(const QString &templateName, int position) override { m_sheetPositions.insert(templateName, position); }

private:
    QString m_chosen;
    QHash<QString, int> m_dotsPerInch;
    QHash<QString, int> m_sheetPositions;
};

} // namespace

StationPrinters &StationPrinters::standard()
{
    // Made on the first call and kept until the program ends; every caller shares this one
    // instance.
    static RunPrinters printers;
    return printers;
}

// A station that never chose has no such table: reading finds nothing, and the file stays
// as it was.
bool StationPrintersInDatabase::hasTable(const QString &name)
{
    SqliteStatement find(m_cnn.database(), QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1"));
    find.bind(1, name);
    // step() is true once a row comes back, that is when the named table exists.
    return find.step();
}

void StationPrintersInDatabase::keep(const QString &printer)
{
    m_cnn.database().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS station_printer (printer TEXT PRIMARY KEY NOT NULL,"
                                         " dots_per_inch INTEGER, chosen INTEGER NOT NULL DEFAULT 0) STRICT"));
    // OR IGNORE leaves an existing row as it is, so its resolution and chosen flag survive another
    // keep().
    SqliteStatement insert(m_cnn.database(), QStringLiteral("INSERT OR IGNORE INTO station_printer (printer) VALUES (?1)"));
    insert.bind(1, printer);
    insert.step();
}

QString StationPrintersInDatabase::chosenPrinter()
{
    if (!hasTable())
        return {};
    SqliteStatement chosen(m_cnn.database(), QStringLiteral("SELECT printer FROM station_printer WHERE chosen = 1"));
    return chosen.step() ? chosen.column(0).toString() : QString();
}

void StationPrintersInDatabase::setChosenPrinter(const QString &printer)
{
    SqliteTransaction transaction(m_cnn.database());
    keep(printer);
    // The comparison is 1 on the named printer's row and 0 on every other, so afterwards only that
    // row is chosen: with rows A (chosen) and B, choosing B sets A to 0 and B to 1. The
    // transaction keeps the row's insertion and this switch together.
    SqliteStatement choose(m_cnn.database(), QStringLiteral("UPDATE station_printer SET chosen = (printer = ?1)"));
    choose.bind(1, printer);
    choose.step();
    transaction.commit();
}

int StationPrintersInDatabase::dotsPerInch(const QString &printer)
{
    if (!hasTable())
        return 0;
    SqliteStatement resolution(m_cnn.database(), QStringLiteral("SELECT dots_per_inch FROM station_printer WHERE printer = ?1"));
    resolution.bind(1, printer);
    return resolution.step() ? resolution.column(0).toInt() : 0;
}

void StationPrintersInDatabase::setDotsPerInch(const QString &printer, int dotsPerInch)
{
    SqliteTransaction transaction(m_cnn.database());
    keep(printer);
    SqliteStatement set(m_cnn.database(), QStringLiteral("UPDATE station_printer SET dots_per_inch = ?2 WHERE printer = ?1"));
    set.bind(1, printer);
    set.bind(2, dotsPerInch);
    set.step();
    transaction.commit();
}

int StationPrintersInDatabase::nextSheetPosition(const QString &templateName)
{
    // This table is separate from station_printer, and only setNextSheetPosition creates it.
    if (!hasTable(QStringLiteral("station_sheet")))
        return 1;
    SqliteStatement position(m_cnn.database(), QStringLiteral("SELECT next_position FROM station_sheet WHERE template = ?1"));
    position.bind(1, templateName);
    return position.step() ? position.column(0).toInt() : 1;
}

void StationPrintersInDatabase::setNextSheetPosition(const QString &templateName, int position)
{
    m_cnn.database().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS station_sheet (template TEXT PRIMARY KEY NOT NULL,"
                                         " next_position INTEGER NOT NULL) STRICT"));
    // An upsert: the first position kept for a template inserts its row, and later ones overwrite
    // next_position in place.
    SqliteStatement set(m_cnn.database(), QStringLiteral("INSERT INTO station_sheet (template, next_position) VALUES (?1, ?2)"
                                                         " ON CONFLICT (template) DO UPDATE SET next_position = excluded.next_position"));
    set.bind(1, templateName);
    set.bind(2, position);
    set.step();
}
