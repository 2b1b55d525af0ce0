#pragma once

#include "seam.h"

#include <QString>

class QWidget;

// Every file dialog of the program's own windows goes through here, so that tests can
// pick the files.
class FileDialogs : public Seam<FileDialogs> {
public:
    virtual ~FileDialogs() = default;
    // The file picked to open, or empty when the dialog was cancelled. `filter` holds
    // entries "NAME|PATTERN", joined by "|", the first one chosen at first: the dialog
    // shows NAME and lists the files matching PATTERN in any letter case; a PATTERN may
    // be several, separated by ";" ("*.XLS;*.CSV"). The dialog starts at `start`, the
    // file picked last.
    virtual QString openFile(QWidget *parent, const QString &filter, const QString &start) = 0;

    static FileDialogs &standard();   // the real dialogs
};
