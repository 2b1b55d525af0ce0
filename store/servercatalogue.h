#pragma once

#include "engineerror.h"

#include <QStringList>

class PostgresDatabase;

// The columns of `sp` in their order, as a station's file keeps them.
QStringList catalogueColumns();

// The layout of the server catalogue this program works with.
constexpr int serverCatalogueLayout = 3;

// Creates the goods catalogue `sp` on a PostgreSQL server, with the numbering of its
// changes, its tombstones, the log of who changed what, and the roles of the chain
// (catalogueRoles) with no more rights than each needs: what is already there stays, and a
// catalogue of an earlier version is brought up to this layout, goods kept. The catalogue's
// database ends sessions that idle in a transaction (a line cut mid-import holds no lock for
// long) or idle at all, and finds dead lines by TCP keepalives; every account of the chain
// that has no connection limit gets one (accountConnectionLimit). Returns what it did
// beyond the catalogue itself. Refuses a database whose character classes (LC_CTYPE) are
// not C: there, more than Latin letters compare alike.
QStringList createServerCatalogue(PostgresDatabase &db);

// The sessions one account of the chain may hold at once: a shop's stations hold one each,
// and only while they pull.
constexpr int accountConnectionLimit = 20;

// The two group roles of a chain's catalogue in the database `database`: an editor's,
// which may change goods, and a station's, which may only read the catalogue and its
// changes. Accounts that log in are made members of one of them.
struct CatalogueRoles {
    QString editor;
    QString station;
};
CatalogueRoles catalogueRoles(const QString &database);

// What a station finds on the server it is pointed at.
struct ServerCatalogue {
    QString id;                // of this catalogue: a station's copy belongs to one
    bool canEdit = false;      // the account may change goods
    bool canDeleteAll = false; // the account owns the catalogue: it alone may empty it
    qint64 prunedUpTo = 0;     // tombstones up to this change number were pruned
};

// The server answered, but its catalogue is not one a station can use.
class CatalogueRefused : public EngineError {
public:
    using EngineError::EngineError;
};

// Refuses (CatalogueRefused) a database that holds no goods catalogue made by createServerCatalogue (a
// station pointed there would find no goods, or goods of another program), one of another
// layout than the program's, older or newer, and an account that cannot read the catalogue
// and its changes, each with a message that says which.
ServerCatalogue requireServerCatalogue(PostgresDatabase &db);

// Removes the record of changes and the tombstones older than `days` days, and records up
// to which change number tombstones are gone: a station that holds no change up to there
// takes a fresh copy. Returns what it removed.
QStringList pruneServerCatalogue(PostgresDatabase &db, int days);

// Brings back every goods row deleted since `since` (a time as the server reads it, such as
// "2026-12-14 09:00"), whole and under its own 编号, unless goods of its number or code are
// in the catalogue now. Returns what it did.
QStringList restoreDeletedGoods(PostgresDatabase &db, const QString &since);
