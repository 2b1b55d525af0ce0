#pragma once

#include "statement.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedData>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class Connection;
class QueryEngine;
class TableRows;

// A named query over the connection: a statement made of lines with named parameters.
// Opening a row-returning statement gives a snapshot positioned on its first row; it does
// not see later changes until it is closed and opened again. Rows of a snapshot over one
// table can be appended, edited and deleted (tablerows.h writes them back); the update
// mode decides whether a change reaches the file when the row is posted or is held
// (cached updates) until commit. On a chain's station the catalogue is a copy of the
// server's: its held changes are handed over to be written there (heldChanges), each row
// with the version it was read in.
//
// How a snapshot is read: whole at opening; as needed, a first page of rows and more
// rows as they are asked for; or paged, a first page and the rowids of every other row,
// found in the event loop's idle time (or at once when asked for), whose values are read
// from the file a page at a time as they are looked at. A paged snapshot knows its length
// and holds few rows' values at a time; rows it holds changes for keep their values.
class Query : public QObject {
    Q_OBJECT
public:
    enum class UpdateMode { WriteOnPost, HoldUntilCommit };
    enum class State { Closed, Browse, Edit, Insert };
    enum class Reading { Whole, AsNeeded, Paged };

    explicit Query(Connection &connection, UpdateMode mode = UpdateMode::WriteOnPost,
                   QObject *parent = nullptr);
    ~Query() override;
    void setReading(Reading reading) { m_reading = reading; }   // takes effect at the next open

    // The statement.
    void clearSql();                       // also forgets the parameter values
    void addSql(const QString &line);
    void setSql(const QString &line);      // clear, then one line
    QString sql() const { return m_lines.join(QLatin1Char('\n')); }
    void setParameter(const QString &name, const QVariant &value);  // name without ':', any case

    // Running.
    void open();                           // does nothing when already open
    void close();                          // drops held changes without a word
    void execSql();                        // a statement that returns no rows
    bool isOpen() const { return m_state != State::Closed; }
    State state() const { return m_state; }

    // The snapshot.
    int recordCount();                     // reads the rest first
    bool isEmpty() const { return m_rows.isEmpty() && !m_pending; }
    int rowsRead() const { return int(m_rows.size()); }
    bool canReadMore() const { return m_pending != nullptr; }
    void readMore(int rows);               // a paged snapshot finds every row still to come
    // Ends a read still pending: the rows read stay, the rest are not read. For a view
    // nobody looks at until it is opened again, so that its file is not held back.
    void stopReading();
    bool eof() const { return m_eof; }
    void first();
    void next();
    int currentRow() const { return m_current; }   // -1 on an empty snapshot
    void setCurrentRow(int row);                    // posts a pending change first
    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return m_columns.at(column); }
    int columnIndex(const QString &name) const;     // -1 when there is no such column
    QVariant value(const QString &name) const;      // of the current row
    QString text(const QString &name) const;
    bool boolean(const QString &name) const;
    QVariant valueAt(int row, int column) const;

    // Changes through the snapshot.
    void append();
    void edit();                           // on an empty snapshot this appends, as grids expect
    void setValue(const QString &name, const QVariant &value);
    // A row without changes is dropped, not stored. A row the file refuses is dropped
    // (new) or shown as the file holds it (edited), and the error thrown.
    void post();
    void cancel();
    void deleteRow();
    void commit();                         // posts, then writes every held change together
    bool hasHeldChanges() const;
    bool isAdded(int row) const;           // appended and not written yet

    // The held changes, to be written elsewhere than the snapshot's engine (a chain's
    // server), each row with its key and the version it was read in. Posts first.
    struct HeldChange {
        enum class Kind { Insert, Update, Delete };
        Kind kind = Kind::Update;
        qint64 key = 0;                             // none for a new row
        QVariant version;
        QVector<QPair<QString, QVariant>> values;   // the columns set
    };
    QVector<HeldChange> heldChanges();
    // They were written: the new rows take `insertedKeys`, in the order heldChanges() gave
    // them, and every row written is read again as the engine now holds it.
    void heldChangesWritten(const QVector<qint64> &insertedKeys);
    // A held row another station changed meanwhile now carries the version that station
    // left, so that the next commit writes over it knowingly; one it deleted is dropped.
    void rebaseHeld(qint64 key, const QVariant &version);
    void dropHeld(qint64 key);

Q_SIGNALS:
    void reset();                          // opened, closed or rows added or removed
    void moreRowsAboutToBeRead(int first, int last);
    void moreRowsRead(int first, int last); // more rows of the snapshot read, at first..last
    void rowChanged(int row);
    void currentRowChanged(int row);
    // Finding the rows of a paged snapshot while the program waited failed: the rows
    // found before stay, the rest are not read.
    void readFailed(const QString &error);

private:
    enum class RowStatus { Stored, Inserted, Modified };
    struct RowContent : QSharedData {
        QVariant version;                  // the engine's version of the row as read, if it keeps one
        QVector<QVariant> values;
        QSet<int> modified;                // columns changed and not yet written
    };
    // A row's content is shared by its copies until one of them changes it; a paged
    // snapshot holds none for the rows it has not read or has let go, so that a view of a
    // million rows costs little more than their rowids.
    struct Row {
        qint64 rowid = 0;                  // the key the row is written back by
        RowStatus status = RowStatus::Stored;
        QSharedDataPointer<RowContent> content;

        bool isRead() const { return content && !content->values.isEmpty(); }
        const QVector<QVariant> &values() const;   // empty while not read
        QVariant version() const { return content ? content->version : QVariant(); }
        RowContent &change();                       // made for a row without content
    };

    void requireOpen() const;
    void requireTable() const;
    int requireColumn(const QString &name) const;
    void bindParameters(Statement &statement) const;
    void writeRow(Row &row);               // inserts or updates one row in the file
    void rereadRow(Row &row) const;
    void readRows(const QList<int> &places) const;
    void setCurrent(int row);
    Row readRow() const;                   // the pending statement's current row
    void removeRowAt(int row);
    // `count` rows read, filled in by `fill`, go before the rows appended to the snapshot.
    void insertRead(int count, const std::function<void(Row &, int)> &fill);
    bool paged() const { return m_reading == Reading::Paged && m_tableRows; }
    void findRowids(int budgetMs);         // < 0: all of them
    void joinFound();
    void findRowidsWhileIdle();
    const Row &loadedRow(int row) const;
    void loadPage(int page) const;
    void unloadPage(int page) const;

    Connection &m_connection;
    UpdateMode m_mode;
    Reading m_reading = Reading::Whole;
    std::unique_ptr<QueryEngine> m_engine;         // where the snapshot's table is kept
    std::unique_ptr<TableRows> m_tableRows;        // the one table the snapshot comes from, if it does
    std::unique_ptr<QueryEngine> m_reader;         // the handle a snapshot read as needed stays on
    const void *m_readerOf = nullptr;              // the handle of the engine it reads for
    std::unique_ptr<Statement> m_pending;          // more rows to read
    int m_appended = 0;                    // rows at the end appended to this snapshot
    int m_rowidColumn = -1;                // of the pending statement; -1: it has none
    int m_versionColumn = -1;
    QVector<qint64> m_found;               // paged: rowids found of the rows still to come
    QTimer m_finding;
    QStringList m_lines;
    QHash<QString, QVariant> m_parameters;

    State m_state = State::Closed;
    QStringList m_columns;
    // A paged snapshot fills in and lets go of the values of unchanged rows as they are
    // looked at: they are not part of its state.
    mutable QVector<Row> m_rows;
    mutable QList<int> m_pageUse;          // pages of rows with their values, in LRU order
    QVector<Row> m_deleted;                // held deletions
    int m_current = -1;
    bool m_eof = true;
    Row m_saved;                           // the row as it was before the edit began
    bool m_touched = false;                // a value was set since append() or edit()
};
