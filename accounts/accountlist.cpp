#include "accountlist.h"

#include "query.h"

namespace {

void openAccounts(Query &userqry, const QString &user, bool every)
{
    userqry.close();
    userqry.clearSql();
    if (every) {
        userqry.addSql(QStringLiteral("select * from usertable order by 用户,权限"));
    } else {
        userqry.addSql(QStringLiteral("select * from usertable where 用户=:Uname order by 用户,权限"));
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
    openAccounts(userqry, user, isAdministrator(userqry.value(QStringLiteral("权限")).toString()));
}
