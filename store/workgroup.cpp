/*
 * Keeps login accounts in a small SQLite file stamped with an application id. create makes the
 * file holding one account, whose password is stored as a salt, a derived hash and the round
 * count. verify checks a name and password against that file. readAccount opens the file read-only
 * and tests the stamp before it queries. Every refusal, from a missing file to a wrong password,
 * is thrown as EngineError with the operator's text.
 */
#include "workgroup.h"

#include "engineerror.h"
#include "passwordhash.h"
#include "sqlite.h"

#include <QFileInfo>

namespace {

// Marks the file as ours, so that another SQLite file is not taken for a workgroup.
const int workgroupApplicationId = 0x42517767; // "BQwg"

struct StoredAccount {
    bool found = false;
    QByteArray salt;
    QByteArray hash;
    int rounds = 0;
};

// Any SQLite error here means the file is damaged or not ours, never a wrong account.
StoredAccount readAccount(const QString &path, const QString &account)
{
    const QString notWorkgroup = QStringLiteral("“%1”不是有效的工作组信息文件").arg(path);
    StoredAccount stored;
    try {
        SqliteDatabase db(path, SqliteDatabase::Access::ReadOnly);
        SqliteStatement id(db, QStringLiteral("PRAGMA application_id"));
        // A file with any other application id is refused before the accounts table is queried.
        if (!id.step() || id.column(0).toInt() != workgroupApplicationId)
            throw EngineError(notWorkgroup);
        SqliteStatement find(db, QStringLiteral("SELECT salt, hash, iterations FROM accounts WHERE name = ?"));
        find.bind(1, account);
        if (find.step()) {
            stored.found = true;
            stored.salt = find.column(0).toByteArray();
            stored.hash = find.column(1).toByteArray();
            stored.rounds = find.column(2).toInt();
        }
    } catch (const EngineError &e) {
        // The not-workgroup message is rethrown as is, so it is not wrapped twice. Any other
        // engine message is appended to it in parentheses.
        if (e.text() == notWorkgroup)
            throw;
        throw EngineError(notWorkgroup + QStringLiteral("（%1）").arg(e.text()));
    }
    return stored;
}

} // namespace

void Workgroup::create(const QString &path, const QString &account, const QString &password)
{
    // An existing file at the path is refused before anything is opened.
    if (QFileInfo::exists(path))
        throw EngineError(QStringLiteral("工作组信息文件“%1”已经存在").arg(path));
    SqliteDatabase db(path, SqliteDatabase::Access::Create);
    // NOCASE on the key makes names match without regard to ASCII case, both here and in
    // readAccount's lookup. STRICT rejects values of the wrong type.
    db.exec(QStringLiteral("PRAGMA application_id=%1;"
                           "CREATE TABLE accounts (name TEXT PRIMARY KEY COLLATE NOCASE,"
                           " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL) STRICT")
                .arg(workgroupApplicationId));
    const QByteArray salt = PasswordHash::newSalt();
    SqliteStatement insert(db, QStringLiteral("INSERT INTO accounts VALUES (?, ?, ?, ?)"));
    insert.bind(1, account);
    insert.bind(2, salt);
    insert.bind(3, PasswordHash::derive(password, salt, PasswordHash::iterations));
    // The round count is stored beside the hash, so verify derives with the count the hash was
    // made with, not the current constant.
    insert.bind(4, PasswordHash::iterations);
    insert.step();
}

void Workgroup::verify(const QString &path, const QString &account, const QString &password)
{
    if (!QFileInfo(path).isFile())
        throw EngineError(QStringLiteral("找不到工作组信息文件“%1”").arg(path));
    const StoredAccount stored = readAccount(path, account);
    if (!stored.found)
        throw EngineError(QStringLiteral("工作组信息文件中没有账户“%1”").arg(account));
    // The count comes from the file, so it is checked before it drives derive: zero, a negative
    // count or one above mostIterations marks the file as damaged or foreign.
    if (stored.rounds <= 0 || stored.rounds > PasswordHash::mostIterations)
        throw EngineError(QStringLiteral("工作组信息文件“%1”要求的密钥迭代次数 %2 不在 1 至 %3 之间，文件已损坏或不是本程序的")
                              .arg(path).arg(stored.rounds).arg(PasswordHash::mostIterations));
    if (!PasswordHash::equalInConstantTime(PasswordHash::derive(password, stored.salt, stored.rounds), stored.hash))
        throw EngineError(QStringLiteral("账户“%1”的密码不正确").arg(account));
}
