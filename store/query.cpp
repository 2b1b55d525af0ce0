#include "query.h"

#include "connection.h"
#include "engineerror.h"
#include "queryengine.h"
#include "statement.h"
#include "tablerows.h"
#include "valuetext.h"

#include <QElapsedTimer>
#include <limits>

namespace {

const int laterBatch = 500;
const int pageRows = 256;      // rows a paged snapshot reads together
const int pagesKept = 8;
const int findingSliceMs = 5;  // an event waits no longer for the rowids being found

} // namespace

Query::Query(Connection &connection, UpdateMode mode, QObject *parent)
    : QObject(parent), m_connection(connection), m_mode(mode)
{
    m_finding.setInterval(0);
    connect(&m_finding, &QTimer::timeout, this, &Query::findRowidsWhileIdle);
}

Query::~Query() = default;

void Query::clearSql()
{
    m_lines.clear();
    m_parameters.clear();
}

void Query::addSql(const QString &line)
{
    m_lines << line;
}

void Query::setSql(const QString &line)
{
    clearSql();
    addSql(line);
}

void Query::setParameter(const QString &name, const QVariant &value)
{
    m_parameters.insert(name.toLower(), value);
}

void Query::bindParameters(Statement &statement) const
{
    for (int i = 1; i <= statement.parameterCount(); ++i) {
        const QString name = statement.parameterName(i).mid(1);
        const auto it = m_parameters.constFind(name);
        if (it == m_parameters.constEnd())
            throw EngineError(QStringLiteral("参数“%1”没有值").arg(name));
        statement.bind(i, *it);
    }
}

void Query::open()
{
    if (isOpen())
        return;
    auto engine = queryEngineFor(m_connection, sql());

    // A snapshot over the columns of one table can write its rows back by their key.
    QString table;
    QStringList columns;
    {
        const std::unique_ptr<Statement> probe = engine->prepare(sql());
        if (probe->columnCount() == 0)
            throw EngineError(QStringLiteral("语句不返回记录，不能打开"));
        for (int c = 0; c < probe->columnCount(); ++c) {
            columns << probe->columnName(c);
            const QString from = probe->columnTable(c);
            if (c == 0)
                table = from;
            else if (from != table)
                table.clear();
        }
        if (!table.isEmpty() && !isPlainSelect(sql()))
            table.clear();
    }

    std::unique_ptr<TableRows> tableRows = table.isEmpty() ? nullptr : std::make_unique<TableRows>(*engine, table, columns);
    const QString selectFirst = tableRows ? tableRows->identifyingColumns() : QString();
    // Read as needed, the rows come from a handle of their own: a read still pending there
    // holds its snapshot without holding up this connection's writes.
    const bool readLater = m_reading != Reading::Whole;
    if (readLater && (!m_reader || m_readerOf != engine->handle())) {
        m_reader = engine->openReader();
        m_readerOf = engine->handle();
    }
    std::unique_ptr<Statement> statement = (readLater ? *m_reader : *engine).prepare(sql(), selectFirst);
    bindParameters(*statement);

    m_tableRows = std::move(tableRows);   // before the engine its statements were prepared on
    m_engine = std::move(engine);
    m_pending = std::move(statement);
    m_rowidColumn = m_tableRows ? 0 : -1;
    m_versionColumn = m_tableRows && m_tableRows->keepsVersions() ? 1 : -1;
    m_columns = columns;
    m_rows.clear();
    m_pageUse.clear();
    m_found.clear();
    m_appended = 0;
    try {
        const int first = readLater ? firstPageRows : std::numeric_limits<int>::max();
        while (m_pending && m_rows.size() < first) {
            if (!m_pending->step())
                m_pending.reset();
            else
                m_rows << readRow();
        }
    } catch (...) {
        m_pending.reset();
        m_rows.clear();
        throw;
    }
    m_deleted.clear();
    m_state = State::Browse;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_eof = m_rows.isEmpty();
    if (paged() && m_pending)
        m_finding.start();
    Q_EMIT reset();
}

const QVector<QVariant> &Query::Row::values() const
{
    static const QVector<QVariant> none;
    return content ? content->values : none;
}

Query::RowContent &Query::Row::change()
{
    if (!content)
        content = new RowContent;
    return *content;
}

Query::Row Query::readRow() const
{
    Row row;
    const int offset = qMax(m_rowidColumn, m_versionColumn) + 1;
    row.rowid = m_rowidColumn < 0 ? 0 : m_pending->column(m_rowidColumn).toLongLong();
    RowContent &content = row.change();
    if (m_versionColumn >= 0)
        content.version = m_pending->column(m_versionColumn);
    content.values.reserve(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c)
        content.values << m_pending->column(c + offset);
    return row;
}

void Query::readMore(int rows)
{
    if (paged()) {
        findRowids(-1);
        return;
    }
    QVector<Row> batch;
    try {
        while (m_pending && batch.size() < rows) {
            if (!m_pending->step())
                m_pending.reset();
            else
                batch << readRow();
        }
    } catch (...) {
        m_pending.reset();   // what was read stays; the rest cannot be read
        throw;
    }
    insertRead(int(batch.size()), [&batch](Row &row, int i) { row = std::move(batch[i]); });
}

void Query::insertRead(int count, const std::function<void(Row &, int)> &fill)
{
    if (count == 0)
        return;
    // Rows appended to the snapshot stay after every row read.
    const int first = int(m_rows.size()) - m_appended;
    const int last = first + count - 1;
    Q_EMIT moreRowsAboutToBeRead(first, last);
    m_rows.insert(first, count, Row());
    for (int i = 0; i < count; ++i)
        fill(m_rows[first + i], i);
    const bool moved = m_current >= first;
    if (moved)
        m_current += count;
    m_eof = false;
    Q_EMIT moreRowsRead(first, last);
    if (moved)
        Q_EMIT currentRowChanged(m_current);
}

// The rowids of the rows still to come are collected in a list of their own and join the
// snapshot together once all are found, so that its length is known from then on.
void Query::findRowids(int budgetMs)
{
    QElapsedTimer timer;
    timer.start();
    try {
        while (m_pending) {
            for (int i = 0; i < pageRows && m_pending; ++i) {
                if (m_pending->step())
                    m_found << m_pending->column(m_rowidColumn).toLongLong();
                else
                    m_pending.reset();
            }
            if (m_pending && budgetMs >= 0 && timer.elapsed() >= budgetMs)
                return;
        }
    } catch (...) {
        m_pending.reset();   // the rest cannot be read; the rows found so far join the snapshot
        joinFound();
        throw;
    }
    joinFound();
}

void Query::joinFound()
{
    m_finding.stop();
    m_rows.reserve(m_rows.size() + m_found.size() + pageRows);   // room for rows the operator adds
    insertRead(int(m_found.size()), [this](Row &row, int i) { row.rowid = m_found.at(i); });
    m_found = {};
}

void Query::findRowidsWhileIdle()
{
    try {
        findRowids(findingSliceMs);
    } catch (const EngineError &e) {
        Q_EMIT readFailed(e.text());
    }
}

// The values of a paged snapshot's row, read with its page when they are not at hand.
const Query::Row &Query::loadedRow(int row) const
{
    if (!m_rows.at(row).isRead() && !m_columns.isEmpty())
        loadPage(row / pageRows);
    const int page = row / pageRows;
    if (paged() && (m_pageUse.isEmpty() || m_pageUse.last() != page)) {
        m_pageUse.removeOne(page);
        m_pageUse << page;
        if (m_pageUse.size() > pagesKept)
            unloadPage(m_pageUse.takeFirst());
    }
    return m_rows.at(row);
}

// A page the file cannot give shows its rows empty, with one error for the whole page.
void Query::loadPage(int page) const
{
    const int end = qMin(int(m_rows.size()), (page + 1) * pageRows);
    QList<int> missing;
    for (int r = page * pageRows; r < end; ++r) {
        if (!m_rows.at(r).isRead()) {
            m_rows[r].change().values.resize(m_columns.size());
            missing << r;
        }
    }
    if (!missing.isEmpty())
        readRows(missing);
}

// Rows with changes, and the row being edited, keep their values.
void Query::unloadPage(int page) const
{
    const int end = qMin(int(m_rows.size()), (page + 1) * pageRows);
    for (int r = page * pageRows; r < end; ++r) {
        Row &row = m_rows[r];
        const bool editing = r == m_current && m_state != State::Browse;
        if (row.status == RowStatus::Stored && !editing)
            row.content.reset();
    }
}

int Query::recordCount()
{
    readMore(std::numeric_limits<int>::max());
    return int(m_rows.size());
}

void Query::stopReading()
{
    m_pending.reset();
    m_finding.stop();
    m_found.clear();
}

void Query::removeRowAt(int row)
{
    if (row >= m_rows.size() - m_appended)
        --m_appended;
    m_rows.removeAt(row);
}

void Query::close()
{
    if (!isOpen())
        return;
    stopReading();
    m_tableRows.reset();
    m_pageUse.clear();
    m_appended = 0;
    m_state = State::Closed;
    m_columns.clear();
    m_rows.clear();
    m_deleted.clear();
    m_current = -1;
    m_eof = true;
    Q_EMIT reset();
}

void Query::execSql()
{
    const std::unique_ptr<Statement> statement = queryEngineFor(m_connection, sql())->prepare(sql());
    bindParameters(*statement);
    while (statement->step()) {
    }
}

void Query::requireOpen() const
{
    if (!isOpen())
        throw EngineError(QStringLiteral("数据集没有打开，不能执行此操作"));
}

void Query::requireTable() const
{
    requireOpen();
    if (!m_tableRows)
        throw EngineError(QStringLiteral("数据集是只读的，不能修改"));
}

int Query::columnIndex(const QString &name) const
{
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int Query::requireColumn(const QString &name) const
{
    requireOpen();
    const int c = columnIndex(name);
    if (c < 0)
        throw EngineError(QStringLiteral("找不到字段“%1”").arg(name));
    return c;
}

// Moving through the rows ends an append or edit first, as any move does: a new row
// nobody typed into is gone before the rows are read.
void Query::first()
{
    requireOpen();
    post();
    if (m_rows.isEmpty())
        readMore(firstPageRows);
    setCurrentRow(0);
    m_eof = m_rows.isEmpty();
}

void Query::next()
{
    requireOpen();
    post();
    // At the last row read, the rows still to come follow before any appended one.
    if (m_current + 1 == m_rows.size() - m_appended)
        readMore(laterBatch);
    if (m_current + 1 < m_rows.size())
        setCurrentRow(m_current + 1);
    else
        m_eof = true;
}

void Query::setCurrentRow(int row)
{
    requireOpen();
    if (m_rows.isEmpty())
        return;
    row = qBound(0, row, int(m_rows.size()) - 1);
    if (row != m_current)
        post();
    // Posting may drop an untouched new row and so move the rows.
    setCurrent(qBound(0, row, int(m_rows.size()) - 1));
    m_eof = m_rows.isEmpty();
}

void Query::setCurrent(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentRowChanged(row);
}

QVariant Query::value(const QString &name) const
{
    const int c = requireColumn(name);
    return m_current < 0 ? QVariant() : loadedRow(m_current).values().at(c);
}

QString Query::text(const QString &name) const
{
    return valueText(value(name));
}

bool Query::boolean(const QString &name) const
{
    return valueBool(value(name));
}

QVariant Query::valueAt(int row, int column) const
{
    return loadedRow(row).values().at(column);
}

void Query::append()
{
    requireTable();
    post();
    if (paged())
        findRowids(-1);   // the new row goes after every row of the view
    Row row;
    row.change().values.resize(m_columns.size());
    row.status = RowStatus::Inserted;
    m_rows << row;
    ++m_appended;
    m_state = State::Insert;
    m_touched = false;
    m_eof = false;
    // Listeners hear of the new row only once it is the current one: one that moves to a
    // row must find the query in a state where posting drops this row and nothing else.
    m_current = int(m_rows.size()) - 1;
    Q_EMIT reset();
    Q_EMIT currentRowChanged(m_current);
}

void Query::edit()
{
    requireTable();
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_rows.isEmpty())
        readMore(firstPageRows);
    if (m_rows.isEmpty()) {
        append();
        return;
    }
    m_saved = loadedRow(m_current);
    m_touched = false;
    m_state = State::Edit;
}

void Query::setValue(const QString &name, const QVariant &value)
{
    const int c = requireColumn(name);
    if (m_state != State::Edit && m_state != State::Insert)
        throw EngineError(QStringLiteral("数据集不在编辑或插入状态"));
    RowContent &content = m_rows[m_current].change();
    content.values[c] = value;
    content.modified.insert(c);
    m_touched = true;
    Q_EMIT rowChanged(m_current);
}

void Query::post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    if (!m_touched) {
        cancel(); // nothing typed: a new row is dropped, an edit ends
        return;
    }
    Row &row = m_rows[m_current];
    if (m_state == State::Edit && row.status == RowStatus::Stored)
        row.status = RowStatus::Modified;
    if (m_mode == UpdateMode::WriteOnPost) {
        // A row the file refused must not linger: left pending, it would be written by
        // the next post as a row nobody sees, or shown as stored when it is not.
        try {
            writeRow(row);
        } catch (...) {
            cancel();
            throw;
        }
    }
    m_state = State::Browse;
    Q_EMIT rowChanged(m_current);
}

void Query::cancel()
{
    if (m_state == State::Insert) {
        removeRowAt(m_current);
        m_state = State::Browse;
        m_current = m_rows.isEmpty() ? -1 : qMin(m_current, int(m_rows.size()) - 1);
        m_eof = m_rows.isEmpty();
        Q_EMIT reset();
        Q_EMIT currentRowChanged(m_current);
    } else if (m_state == State::Edit) {
        m_rows[m_current] = m_saved;
        m_state = State::Browse;
        Q_EMIT rowChanged(m_current);
    }
}

void Query::deleteRow()
{
    requireOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    cancel();
    if (m_rows.isEmpty())
        readMore(firstPageRows);   // every row read may be gone while more are still to come
    if (m_rows.isEmpty())
        throw EngineError(QStringLiteral("数据集为空，不能执行此操作"));
    requireTable();
    const Row &row = loadedRow(m_current);   // with the version it was read in
    if (row.status != RowStatus::Inserted) {
        if (m_mode == UpdateMode::WriteOnPost) {
            m_tableRows->remove(row.rowid, row.version());
        } else {
            m_deleted << row;
        }
    }
    removeRowAt(m_current);
    m_current = m_rows.isEmpty() ? -1 : qMin(m_current, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    Q_EMIT reset();
    Q_EMIT currentRowChanged(m_current);
}

void Query::writeRow(Row &row)
{
    QList<int> columns = row.change().modified.values();
    std::sort(columns.begin(), columns.end());
    if (row.status == RowStatus::Inserted)
        row.rowid = m_tableRows->insert(columns, row.values());
    else
        m_tableRows->update(row.rowid, row.version(), columns, row.values());
    rereadRow(row);
    row.status = RowStatus::Stored;
    row.change().modified.clear();
}

// What the file now holds replaces what was typed: the engine's own values (id, defaults,
// a "20" typed as text and stored as the number 20).
void Query::rereadRow(Row &row) const
{
    if (std::optional<TableRows::Stored> stored = m_tableRows->read(row.rowid)) {
        RowContent &content = row.change();
        content.values = std::move(stored->values);
        content.version = std::move(stored->version);
    }
}

// The rows at `places` read together, by their keys: one statement for a page.
void Query::readRows(const QList<int> &places) const
{
    QVector<qint64> keys;
    QHash<qint64, int> placeOf;
    for (int place : places) {
        keys << m_rows.at(place).rowid;
        placeOf.insert(keys.last(), place);
    }
    m_tableRows->read(keys, [&](qint64 key, TableRows::Stored &&stored) {
        RowContent &content = m_rows[placeOf.value(key)].change();
        content.values = std::move(stored.values);
        content.version = std::move(stored.version);
    });
}

void Query::commit()
{
    requireOpen();
    post();
    if (m_mode == UpdateMode::WriteOnPost || !hasHeldChanges())
        return;
    // Everything is written in one transaction; if any part fails, nothing is written
    // and every change stays held.
    EngineTransaction transaction(*m_engine);
    for (const Row &row : std::as_const(m_deleted))
        m_tableRows->remove(row.rowid, row.version());
    QVector<QPair<int, Row>> written;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).status == RowStatus::Stored)
            continue;
        Row row = m_rows.at(i);
        writeRow(row);
        written << qMakePair(i, row);
    }
    transaction.commit();
    for (const auto &[i, row] : std::as_const(written))
        m_rows[i] = row;
    m_deleted.clear();
    for (const auto &entry : std::as_const(written))
        Q_EMIT rowChanged(entry.first);
}

bool Query::hasHeldChanges() const
{
    if (!m_deleted.isEmpty())
        return true;
    for (const Row &row : m_rows)
        if (row.status != RowStatus::Stored)
            return true;
    return false;
}

bool Query::isAdded(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).status == RowStatus::Inserted;
}

QVector<Query::HeldChange> Query::heldChanges()
{
    requireOpen();
    post();
    QVector<HeldChange> changes;
    for (const Row &row : std::as_const(m_deleted))
        changes << HeldChange{HeldChange::Kind::Delete, row.rowid, row.version(), {}};
    for (const Row &row : std::as_const(m_rows)) {
        if (row.status == RowStatus::Stored)
            continue;
        HeldChange change{row.status == RowStatus::Inserted ? HeldChange::Kind::Insert : HeldChange::Kind::Update,
                          row.status == RowStatus::Inserted ? 0 : row.rowid, row.version(), {}};
        QList<int> columns = row.content->modified.values();
        std::sort(columns.begin(), columns.end());
        for (int c : columns)
            change.values << qMakePair(m_columns.at(c), row.values().at(c));
        changes << change;
    }
    return changes;
}

void Query::heldChangesWritten(const QVector<qint64> &insertedKeys)
{
    int inserted = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        if (row.status == RowStatus::Stored)
            continue;
        if (row.status == RowStatus::Inserted)
            row.rowid = insertedKeys.value(inserted++);
        row.status = RowStatus::Stored;
        row.change().modified.clear();
        rereadRow(row);
        Q_EMIT rowChanged(i);
    }
    m_deleted.clear();
}

void Query::rebaseHeld(qint64 key, const QVariant &version)
{
    for (Row &row : m_rows)
        if (row.rowid == key && row.status == RowStatus::Modified)
            row.change().version = version;
    for (Row &row : m_deleted)
        if (row.rowid == key)
            row.change().version = version;
}

void Query::dropHeld(qint64 key)
{
    m_deleted.erase(std::remove_if(m_deleted.begin(), m_deleted.end(), [key](const Row &row) { return row.rowid == key; }),
                    m_deleted.end());
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (m_rows.at(i).rowid == key && m_rows.at(i).status == RowStatus::Modified)
            removeRowAt(i);
    m_current = m_rows.isEmpty() ? -1 : qBound(0, m_current, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    Q_EMIT reset();
    Q_EMIT currentRowChanged(m_current);
}
