#pragma once

#include <QObject>
#include <QString>

class QLineEdit;
class Query;

// Binds the password box to the password of a query's current row. Unlike the other
// bound boxes it never shows what is stored (a hash): it is empty on every row, and what
// the operator types becomes the row's new password, held as typed until the accounts are
// saved (an emptied box stores Null: no password).
class PasswordBinding : public QObject {
    Q_OBJECT
public:
    PasswordBinding(Query &query, const QString &field, QLineEdit *edit);

private:
    void clear();
    void typed(const QString &text);

    Query &m_query;
    QString m_field;
    QLineEdit *m_edit;
    bool m_typing = false;
};

// Turns every password of the query's rows still kept as clear text (typed just now, or
// stored so by an older program) into its hash, among the held changes.
void hashClearPasswords(Query &userqry, const QString &field);
