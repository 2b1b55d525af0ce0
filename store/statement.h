#pragma once

#include <QString>
#include <QVariant>

// The first page of rows (about a screenful) a window reads when it opens a statement
// read as needed.
constexpr int firstPageRows = 100;

// One prepared statement as the program's named queries run it.
class Statement {
public:
    virtual ~Statement() = default;

    virtual int parameterCount() const = 0;
    virtual QString parameterName(int index) const = 0;   // 1-based, with its leading ':'
    virtual void bind(int index, const QVariant &value) = 0;   // 1-based
    virtual bool step() = 0;                                   // true while a row is there
    virtual void reset() = 0;
    virtual int changes() const = 0;                           // rows the last run wrote

    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual QString columnTable(int column) const = 0;        // the table a column comes from, or empty
    virtual QVariant column(int column) const = 0;             // of the current row
};
