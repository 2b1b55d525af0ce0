#pragma once

#include "goodssearch.h"
#include "statement.h"

class Connection;

// The print list's searches as statements for a catalogue kept on a PostgreSQL server
// (in the program's dialect, translated like every other statement). They give the rows
// and the order of the station's own statements; only the way to them differs, since the
// server's planner cannot know how rare the matches of a typed text are:
// - first the rows at the head of the order are walked, at most :walk of them; when they
//   hold :n matches, those are the answer at once (a common text);
// - else the matches are rare, and they are gathered through an index and sorted when
//   the text allows it: walking the order instead would read row after row up to the
//   first match, through the whole catalogue when nothing matches. A short Latin text
//   can only walk on.
// The two ways are one statement: the second runs only when the first found too few.
// Bound: :p (the pattern), :r (the longest plain run), :walk and :n.
class ServerGoodsSearch {
public:
    ServerGoodsSearch(const QString &text, const QStringList &fields);

    // Rows of the order the first screen walks before its matches are taken as rare (:walk):
    // walking a row costs about as much as gathering a match through the fields' trigram
    // indexes, and a fifth of what a match through the character pairs costs. The five-field
    // lookup of a scan walks few, since a scanned code is rare by nature.
    int walkedRowsForFirstScreen() const;
    static constexpr int walkedRowsForFirstMatch = 512;

    // The first :n matching rows in the order of entry, every column: the five-field
    // lookup takes the first of them.
    QString firstMatchesSql() const;
    // The rowids of the first :n matching rows in code order (ties in the order of
    // entry): the pick list's first screen.
    QString firstScreenSql() const;
    // The rowids of every matching row in code order (ties in the order of entry), as
    // one text of numbers between commas (Null for none), gathered through an index where
    // the text allows it: the whole pick list. One value costs the program less to take
    // or to drop than a row for each. Bound: :p, :r.
    QString allMatchesSql() const;

    const GoodsSearch &search() const { return m_search; }

private:
    bool narrowsByPairs() const;
    QString indexedTest(const QString &field) const;
    QString indexedCondition() const;
    QString rowCondition() const;   // where the server reads row by row
    QString narrowedMatches() const;
    static QString gatheredCodeOrder();
    QString matchesBeyondCodeStart() const;
    // `output` of the rows, each read with `columns`, in `order`: the head of the order
    // walked, else `rest`.
    QString headFirstSql(const QString &output, const QString &columns, const QString &order, const QString &rest) const;
    QString gatheredFirst(const QString &columns, const QString &order, const QString &gatheredOrder) const;

    QStringList m_fields;
    GoodsSearch m_search;
};

// The catalogue window's search on the server: the rows and order of its three lines
// (catalogueSearchSql), and how the server is to plan them. A text that an index can
// narrow is checked first: does the head of the order hold at least catalogueHeadMatches
// matches in catalogueHeadRows rows? Then the order is walked for them, and the first
// screen's 100 rows are there within about 25,000 rows, where gathering every match of a
// common text and sorting them would take seconds. Rarer matches are gathered, as a walk would
// read far for them: a text with other than ASCII characters through the character pairs
// of the catalogue's schema, bound as :m (`matchExpression`, else left empty); a Latin one
// that codes may begin with, bound as :m too, as the numbers of the codes beginning with
// it and of the other matches; any other through the fields' trigram indexes. At a
// million goods, gathering the matches of one row in 256 costs about what walking to the
// first screen's 100 of them does. A text no index can narrow is always walked: gathering
// its matches would read the whole catalogue, which a walk reads at most.
constexpr int catalogueHeadRows = 4096;
constexpr int catalogueHeadMatches = 16;
QStringList serverCatalogueSearchSql(Connection &cnn, const QString &text, QString *matchExpression, Planning *planning);
