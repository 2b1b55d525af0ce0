/*
 * Checks a typed user name and password against the accounts table and returns one of five
 * outcomes, with the account's role on success. The row is found by the name as typed, and a
 * stored password is compared through PasswordHash. A clear-text password is rewritten as its hash
 * after it matches.
 */
#include "logincheck.h"

#include "passwordhash.h"
#include "query.h"
#include "tablenames.h"

namespace {

// Only the Latin letters a to z become capitals.
QString latinUpper(const QString &text)
{
    QString out = text;
    // Any other character, such as Chinese, passes through unchanged; for example "admin1" becomes
    // "ADMIN1".
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace

LoginResult checkLogin(Query &userqry, const QString &user, const QString &password)
{
    if (user.isEmpty())
        return {LoginResult::Outcome::EmptyUser, {}};
    userqry.close();
    userqry.clearSql();
    userqry.addSql(QStringLiteral("select * from %1 where %2=:yh").arg(Db::Accounts::table, Db::Accounts::user));
    userqry.setParameter(QStringLiteral("yh"), user);
    userqry.open();
    if (userqry.isEmpty())
        return {LoginResult::Outcome::UnknownUser, {}};

    const QVariant stored = userqry.value(QStringLiteral("密码"));
    const QString role = userqry.text(QStringLiteral("权限"));
    if (!stored.isNull()) {
        // A row counts only if its stored name and the typed name agree after trimBlanks and
        // a-to-z capitals; otherwise the result is WrongPassword.
        const bool sameUser = latinUpper(trimBlanks(userqry.text(QStringLiteral("用户")))) == latinUpper(trimBlanks(user));
        if (sameUser && PasswordHash::matches(stored.toString(), password)) {
            // The typed password matched, so its hash is written back in place of the clear text,
            // through edit, setValue and post in that order.
            if (!PasswordHash::isHashed(stored.toString())) {
                userqry.edit();
                userqry.setValue(QStringLiteral("密码"), PasswordHash::stored(password));
                userqry.post();
            }
            return {LoginResult::Outcome::Success, role};
        }
        return {LoginResult::Outcome::WrongPassword, {}};
    }
    // An account without a password takes only an empty box; spaces are not empty here.
    if (password.isEmpty())
        return {LoginResult::Outcome::Success, role};
    return {LoginResult::Outcome::PasswordNotEmpty, {}};
}
