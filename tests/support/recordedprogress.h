#pragma once

#include "workbookimport.h"

#include <QStringList>

// An import's progress as the tests read it: its phases, how far the reading was told to
// have come, and how many rows it had written when last told.
class RecordedProgress : public ImportProgress {
public:
    QStringList steps;   // "reading", then "writing N" for the N rows to write
    QList<int> read;     // thousandths of the reading, as told
    int advanced = 0;
    void reading(int permille) override
    {
        if (steps.isEmpty())
            steps << QStringLiteral("reading");
        read << permille;
    }
    void writing(int done, int total) override
    {
        if (done == 0)
            steps << QStringLiteral("writing %1").arg(total);
        advanced = done;
    }
};
