#pragma once

#include "filedialogs.h"

#include <QStringList>

// Stands in for the file dialogs while it lives: each dialog picks the next file of the
// script (an empty one cancels) and what it was opened with is recorded.
class ScriptedFileDialogs : public StandIn<FileDialogs> {
public:

    QStringList picks;
    QStringList filters;
    QStringList starts;

    QString openFile(QWidget *, const QString &filter, const QString &start) override
    {
        filters << filter;
        starts << start;
        return picks.isEmpty() ? QString() : picks.takeFirst();
    }
};
