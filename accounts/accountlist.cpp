/*
 * Opens the account rows a user may see in two passes over one query: first that user's own rows,
 * then, by the role read from the first of them, either every account or those rows again.
 */
#include "accountlist.h"

#include "query.h"
#include "tablenames.h"

namespace {

void openAccounts(Query &userqry, const QString &user, bool every)
{
    userqry.close();
    userqry.clearSql();
    if (every) {
        userqry.addSql(QStringLiteral("select * from %1 order by %2,%3")
            .arg(Db::Accounts::table, Db::Accounts::user, Db::Accounts::role));
    } else {
        userqry.addSql(QStringLiteral("select * from %1 where %2=:Uname order by %2,%3")
            .arg(Db::Accounts::table, Db::Accounts::user, Db::Accounts::role));
        userqry.setParameter(QStringLiteral("Uname"), user);
    }
    userqry.open();
}

} // namespace

bool isAdministrator(const QString &role)
{
    return role == QStringLiteral("管理");
}

void openAccountsFor(Query &userqry, const QString &user)
{
    openAccounts(userqry, user, false);
    // The role argument is read before the call closes the query, so it comes from the current row
    // of the narrow opening above.
    openAccounts(userqry, user, isAdministrator(userqry.value(QStringLiteral("权限")).toString()));
}
