#pragma once

#include <QString>

class Query;

// Whether an account's role (权限) administers the accounts: only "管理" does.
bool isAdministrator(const QString &role);

// Opens in userqry the accounts `user` may see, ordered by name and role: every account for
// an administrator, anyone else the rows of that name. The role is read from the user's own
// row at every opening. Changes held from an earlier opening are dropped.
void openAccountsFor(Query &userqry, const QString &user);
