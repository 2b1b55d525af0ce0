#pragma once

#include "preparedreport.h"

#include <QString>

// How the operator last exported from a preview: the kind of file and the folder. The
// quick export repeats it without asking, under the name of the pages shown. Kept while
// the program runs; before any export it is a PDF into the documents folder.
class LastExport {
public:
    enum class Kind { Pdf, Jpeg, Xlsx };

    // Writes the pages as `kind` to `path` (throws ReportError) and remembers both.
    static void write(const PreparedReport &prepared, Kind kind, const QString &path);
    // Writes the pages as last time into last time's folder, named after them; a name
    // already there gets " (2)", " (3)" ... Returns the file written (for pictures the
    // name they are numbered after).
    static QString repeat(const PreparedReport &prepared);
};
