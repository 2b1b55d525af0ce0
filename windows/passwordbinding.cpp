/*
 * Keeps a password box and a query's password field in step, and hashes clear-text passwords
 * before they are saved.
 */
#include "passwordbinding.h"

#include "errorreport.h"
#include "passwordhash.h"
#include "query.h"

#include <QLineEdit>
#include <QScopeGuard>

PasswordBinding::PasswordBinding(Query &query, const QString &field, QLineEdit *edit)
    : QObject(edit), m_query(query), m_field(field), m_edit(edit)
{
    connect(edit, &QLineEdit::textEdited, this, &PasswordBinding::typed);
    connect(&m_query, &Query::reset, this, &PasswordBinding::clear);
    connect(&m_query, &Query::currentRowChanged, this, &PasswordBinding::clear);
}

// Another row, or the rows read anew; not the new row that typing into an empty list begins.
void PasswordBinding::clear()
{
    if (!m_typing)
        m_edit->clear();
}

void PasswordBinding::typed(const QString &text)
{
    // m_typing stays set while edit and setValue run, so a reset or currentRowChanged they emit,
    // as when editing begins a new row in an empty list, does not clear the box mid-typing; the
    // scope guard unsets it even when guard catches an error.
    m_typing = true;
    const auto done = qScopeGuard([this] { m_typing = false; });
    guard([&] {
        m_query.edit();
        m_query.setValue(m_field, text.isEmpty() ? QVariant() : QVariant(text));
    });
}

void hashClearPasswords(Query &userqry, const QString &field)
{
    const int column = userqry.columnIndex(field);
    const int current = userqry.currentRow();
    for (int row = 0; row < userqry.recordCount(); ++row) {
        const QVariant value = userqry.valueAt(row, column);
        if (value.isNull() || PasswordHash::isHashed(value.toString()))
            continue;
        userqry.setCurrentRow(row);
        userqry.edit();
        userqry.setValue(field, PasswordHash::stored(value.toString()));
        userqry.post();
    }
    // Restores the row that was current before the loop moved through the rows; this is skipped
    // when no row was current.
    if (current >= 0 && current < userqry.recordCount())
        userqry.setCurrentRow(current);
}
