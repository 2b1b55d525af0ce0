#pragma once

#include "chainserver.h"

#include <QDateTime>
#include <QString>
#include <optional>

class SqliteDatabase;

// A chain station's copy of the server's catalogue, in its own file: its `sp` is the copy,
// which every read of the catalogue reads, with the change number of each row beside it
// (sp_version) and how far the copy has followed the server (catalogue_copy).
//
// Changes come in batches, each applied in one transaction with the number it reaches, so
// the copy is never half-applied: a changed goods row is updated (only the fields that
// changed), a new one inserted under its own 编号, a tombstone deletes. The station's own
// triggers on `sp` see these as any other change of the catalogue: the print list and the
// marks of labels whose price moved follow.
//
// The first copy of a catalogue is built beside the catalogue the station has, page by
// page, each page committed so that an interrupted copy resumes, and then swapped in with
// one transaction, in which the print list takes its goods' values from the copy; the
// station always has a usable catalogue.
class CatalogueCopy {
public:
    explicit CatalogueCopy(SqliteDatabase &db);

    struct State {
        QString catalogueId;
        qint64 pulledUpTo = 0;
        QDateTime syncedAt;   // when it last held every change the server had; invalid: not yet
    };
    std::optional<State> state();   // none while the station holds no copy of a server's catalogue

    // Returns whether goods of the print list changed.
    bool apply(const QVector<CatalogueRow> &changes, qint64 upTo);
    void markSynced(const QDateTime &at);

    struct FirstCopy {
        QString catalogueId;
        qint64 startChange = 0;   // server's latest change number: later syncs fetch what follows
        qint64 fetchedUpTo = 0;   // the goods number the pages reached
        qint64 goods = 0;         // on the server when the copy began
        qint64 fetched = 0;
    };
    std::optional<FirstCopy> firstCopy();
    // Begins a first copy of the catalogue `catalogueId`; one of another catalogue is dropped.
    void beginFirstCopy(const QString &catalogueId, qint64 startChange, qint64 goods);
    void addFirstCopyRows(const QVector<CatalogueRow> &rows);
    void swapInFirstCopy();
    // What a swap killed before its clean-up left behind.
    void dropLeftovers();

    // The station's catalogue is its own again: what the copy holds stays as its goods.
    static void forget(SqliteDatabase &db);

private:
    void createTables();

    SqliteDatabase &m_db;
};
