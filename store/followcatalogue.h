#pragma once

class SqliteDatabase;

// The rows of the print list take the values of their goods in the catalogue, and the
// labels' price marks are set anew, for the whole catalogue at once: after it was replaced
// in one step (a chain's first copy swapped in, a file brought up to date). The schema's
// triggers do the same after each change of a row.
void followCatalogue(SqliteDatabase &db);
