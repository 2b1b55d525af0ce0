#pragma once

#include "workbookimport.h"

#include <QStringList>

// An import's progress as the tests read it: its phases, and how many rows it had
// written when last told.
class RecordedProgress : public ImportProgress {
public:
    QStringList steps;   // "reading", then "writing N" for the N rows to write
    int advanced = 0;
    void reading() override { steps << QStringLiteral("reading"); }
    void writing(int done, int total) override
    {
        if (done == 0)
            steps << QStringLiteral("writing %1").arg(total);
        advanced = done;
    }
};
