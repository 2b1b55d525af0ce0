#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

// How a pick list found the first page of rows of its last search. An index scan reads the
// code index (the code order), testing each row against the text.
enum class FirstPageAccess {
    IndexScan,                    // an index scan of all the code order: text too short for the trigram index
    IndexScanOfFirstRows,         // an index scan of the first rows of the code order only
    CandidatesInCodeOrder,        // the trigram index's rows put in code order by their places
    CandidatesAfterIndexScan,     // the same, after scanning the first rows found too few
    PhraseCandidatesInCodeOrder,  // the same, through the phrase, as few of the rows
                                  // of the rarest trigram alone match
    CandidatesSortedByRows,       // the index's rows sorted by their own codes
};

// Where the pick list's rows come from: the station's database file. A search begins a snapshot of the catalogue, which the
// rest of that search reads: its first page of rows at once, the rest of its rows (counted
// in idle time between keystrokes) and the fields of the rows looked at. Rows are named
// by their 编号. Failures throw EngineError.
class PickListSource {
public:
    using Row = QVector<QVariant>;
    static constexpr int firstPageRows = 64;

    virtual ~PickListSource() = default;

    // Begins a snapshot for a search of `text`: the keys of its first page of rows in
    // code order (ties in rowid order); `whole` when they are all its rows, else
    // count() finds the rest.
    virtual QVector<qint64> firstPage(const QString &text, bool *whole) = 0;
    virtual FirstPageAccess firstPageAccess() const = 0;
    // Finds the rest for about `budgetMs`, or to the end when it is negative. Once found:
    // true, with every key of the result in its order in `found`.
    virtual bool count(int budgetMs, QVector<qint64> *found) = 0;
    // Work for later searches done for about `budgetMs` in idle time; true once there is
    // none left.
    virtual bool prepare(int budgetMs) = 0;
    // The fields the source was made for, of the rows of `keys`; all Null for a key
    // without a row.
    virtual QVector<Row> rows(const QVector<qint64> &keys) = 0;
    // Ends the snapshot and any counting.
    virtual void endSnapshot() = 0;
};
