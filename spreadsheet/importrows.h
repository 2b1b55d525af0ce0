#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

class SqliteDatabase;
class WorkbookQuery;
struct WorkbookImportKind;

// The sheet rows of one import as its table takes them: the key a row is tested by, and
// the values its new row is given. Every engine an import writes to reads the rows
// through here, so each sees the same keys and values.
class ImportRowReader {
public:
    // Which fields are numeric is read from `db`'s table of the import.
    ImportRowReader(const SqliteDatabase &db, const WorkbookImportKind &kind);

    // A sheet without the key column fails at its first row.
    QString key(const WorkbookQuery &sheet);
    // In the order of the kind's fields, ready to be bound to importInsertStatement(). Any
    // other missing column fails at the first row that is to be written.
    QVector<QVariant> values(const WorkbookQuery &sheet);
    // Whether the table's field is numeric: its text is stored as the number it spells.
    bool isNumeric(int field) const { return m_numeric.at(field); }

private:
    QVariant fieldValue(const WorkbookQuery &sheet, int field) const;

    const WorkbookImportKind &m_kind;
    const QVector<bool> m_numeric;   // by field
    int m_keyColumn = -1;
    QVector<int> m_fieldColumns;     // of each field in the sheet, found at the first row written
};

// "insert into TABLE (fields) values (?1, ...)", the fields in the kind's order.
QString importInsertStatement(const WorkbookImportKind &kind);

// Where the rows of an import go. The walk of the sheet hands each row to take() in sheet
// order, then calls finish(); rows may be written at once or held until finish().
class ImportTarget {
public:
    virtual ~ImportTarget() = default;
    virtual void take(const WorkbookQuery &sheet) = 0;
    // Writes what is held. On an error the rows before the failing one stay written and
    // the error is thrown on.
    virtual void finish() = 0;
    // Rows, from the first, whose outcome is settled: the progress shown goes as far.
    virtual int settledRows() const = 0;
    // After an error: keeps what was written before it, leaving the target fit for work.
    virtual void keepWritten() noexcept = 0;
};
