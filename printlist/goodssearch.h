#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class SqliteDatabase;

// A text typed to find goods: a catalogue row matches when one of `fields` is like
// '%text%', the text taken as typed, so its own % and _ act as wildcards and Latin
// letters match in either case. The FTS5 trigram index over the catalogue narrows the rows
// to test when the text holds a run of three or more plain characters; the LIKE test alone
// decides which rows match, so the result is exactly that of the plain statement.
class GoodsSearch {
public:
    GoodsSearch(QString text, QStringList fields);

    QString likePattern() const;          // bound as :p
    QString likeCondition() const;        // "(f1 like :p) or (f2 like :p) ..."
    bool canUseIndex() const { return !m_match.isEmpty(); }
    QString plainRun() const { return m_run; }   // the longest run without a wildcard
    QString matchExpression() const { return m_match; } // bound as :m
    // Narrows the rows through a few characters of the text's longest plain run around
    // its rarest trigram, in place of the whole run: the index reads the positions of
    // every trigram of a phrase, and common ones cost it most.
    // It also estimates the rows holding that trigram, and names them alone, in any
    // indexed field (bound as :m): more rows than the phrase's, found at less cost per
    // row, as the index need not read where in a row the trigram stands.
    void useRarestTrigram(SqliteDatabase &db);
    double estimatedRows() const { return m_estimatedRows; }
    QString rarestTrigram() const { return m_rarestTrigram; }

    // A row whose barcode or code is the text itself, found through their indexes: one of
    // the matching rows, since such a field contains the text. Bound as :t.
    static QString exactMatchSql();
    // A row whose barcode is the scanned article number in one of its forms (gtinForms),
    // bound as :g8, :g12, :g13 and :g14 (Null where it has no such form).
    static QString gtinMatchSql();
    // The first matching row, in whatever order the store returns it.
    QString firstMatchSql() const;

    // The rowids of matching rows in code order (ties in rowid order, which is insertion
    // order: 编号 only counts up), each statement a different way to the same rows:
    // an index scan of the code index, testing every row on the way;
    QString orderedScanSql() const;
    // the same index scan over the rows without a code (the first of the order), and over
    // those with a code up to :bound;
    QString nullCodeScanSql() const;
    QString boundedScanSql() const;
    // The code :w rows into the order of the rows with a code: a bound for the scan.
    static QString scanBoundSql();
    // sorting the rows the trigram index names (bound as :m): right when they are few.
    QString orderedCandidatesSql() const;

    // The rowids the trigram index names (:m): every matching row is among them.
    static QString candidatesSql();
    // Every matching rowid in the range :after < rowid <= :upto, in whatever order is
    // quickest to find them.
    QString matchingRowidsSql() const;
    // One row by rowid (:id), when it matches.
    QString rowMatchesSql() const;


private:
    QString columnFilter() const;

    QString m_text;
    QStringList m_fields;
    QString m_run;   // the longest plain run
    QString m_match;
    QString m_rarestTrigram;
    double m_estimatedRows = 0;
};

// The fields the print list's searches look in, in the order of their statement.
QStringList printListSearchFields();

// The forms of a GS1 article number (8, 12, 13 or 14 digits ending in their check digit)
// that name the same article: its digits with leading zeros added or taken away, by
// length (8, 12, 13, 14; a form its digits do not fit is missing). Scanners send a UPC-A
// as its 13 digits, and shops store an EAN-8 or a UPC-A as 13 or 14. Empty for any other
// text.
QMap<int, QString> gtinForms(const QString &text);

// The catalogue window's search: every row whose code, name, maker, specification or
// unit is like '%text%', in rowid order, as the statement's three lines give it.
// When the text holds a run of three plain characters, the rows are taken from the
// trigram index (bound as :m), which returns them in rowid order as it finds them: the
// first page of rows is there at once wherever the matches begin. The rows and
// their order stay those of the plain statement.
QStringList catalogueSearchSql(SqliteDatabase &db, const QString &text, QString *matchExpression);
