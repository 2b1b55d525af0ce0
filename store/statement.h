#pragma once

#include <QString>
#include <QVariant>

// What a statement read in batches from the server is planned for: its whole result, as
// when its few matches are gathered through an index and put in order, or its first rows,
// as when its matches lie densely along the order it walks.
enum class Planning { AllRows, FirstRows };

// The rows a window reads at once when it opens a statement read as needed: a screen.
constexpr int firstScreenRows = 100;

// One prepared statement as the program's named queries run it, whichever engine holds
// the table: the station's database file or the server that keeps a chain's catalogue.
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
