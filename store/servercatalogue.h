#pragma once

#include "engineerror.h"

#include <QStringList>

class PostgresDatabase;

// The columns of `sp` in their order, as a station's file keeps them.
QStringList catalogueColumns();

// The layout of the server catalogue this program works with.
constexpr int serverCatalogueLayout = 2;

// Creates the goods catalogue `sp` on a PostgreSQL server, with the numbering of its
// changes, its tombstones, the log of who changed what, and the roles of the chain
// (catalogueRoles): what is already there stays, and a catalogue of an earlier version is
// brought up to this layout, goods kept. Refuses a database whose character classes
// (LC_CTYPE) are not C: there, more than Latin letters compare alike.
void createServerCatalogue(PostgresDatabase &db);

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
    QString id;           // of this catalogue: a station's copy belongs to one
    bool canEdit = false; // the account may change goods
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
