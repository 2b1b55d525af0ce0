#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
#include <unordered_map>

class Connection;
class SqliteDatabase;
class SqliteStatement;

// A named query over the connection: a statement made of lines with named parameters.
// Opening a row-returning statement gives a snapshot positioned on its first row; it does
// not see later changes until it is closed and opened again. Rows of a snapshot over one
// table can be appended, edited and deleted; the update mode decides whether a change
// reaches the file when the row is posted or only at commit.
class Query : public QObject {
    Q_OBJECT
public:
    enum class UpdateMode { WriteOnPost, HoldUntilCommit };
    enum class State { Closed, Browse, Edit, Insert };
    enum class Reading { Whole, AsNeeded };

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
    void readMore(int rows);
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

Q_SIGNALS:
    void reset();                          // opened, closed or rows added or removed
    void moreRowsAboutToBeRead(int first, int last);
    void moreRowsRead(int first, int last); // more rows of the snapshot read, at first..last
    void rowChanged(int row);
    void currentRowChanged(int row);

private:
    enum class RowStatus { Stored, Inserted, Modified };
    struct Row {
        qint64 rowid = 0;
        QVector<QVariant> values;
        RowStatus status = RowStatus::Stored;
        QSet<int> modified;                // columns changed and not yet written
    };

    void requireOpen() const;
    void requireTable() const;
    int requireColumn(const QString &name) const;
    QString translatedSql() const;
    void bindParameters(class SqliteStatement &statement) const;
    SqliteStatement &prepared(const QString &sql);
    void writeRow(Row &row);               // inserts or updates one row in the file
    void deleteStoredRow(qint64 rowid);
    void rereadRow(Row &row);
    void setCurrent(int row);
    Row readRow() const;                   // the pending statement's current row
    void removeRowAt(int row);

    Connection &m_connection;
    UpdateMode m_mode;
    Reading m_reading = Reading::Whole;
    std::unique_ptr<SqliteDatabase> m_reader;      // the handle a snapshot read as needed stays on
    std::unique_ptr<SqliteStatement> m_pending;    // more rows to read
    int m_appended = 0;                    // rows at the end appended to this snapshot
    int m_rowidColumn = -1;                // of the pending statement; -1: it has none
    std::unordered_map<QString, std::unique_ptr<SqliteStatement>> m_prepared;   // write-back statements by their text
    const SqliteDatabase *m_preparedOn = nullptr;
    QStringList m_lines;
    QHash<QString, QVariant> m_parameters;

    State m_state = State::Closed;
    QString m_table;                       // the one table the snapshot comes from, or empty
    QStringList m_columns;
    QVector<Row> m_rows;
    QVector<qint64> m_deleted;             // held deletions
    int m_current = -1;
    bool m_eof = true;
    Row m_saved;                           // the row as it was before the edit began
    bool m_touched = false;                // a value was set since append() or edit()
};
