#pragma once

#include "workbookimport.h"

#include <QStringList>

// An import's progress as the tests read it: where it began and ended, and how many
// rows it went through.
class RecordedProgress : public ImportProgress {
public:
    QStringList steps;
    int advanced = 0;
    void begin(int rowCount) override { steps << QStringLiteral("begin %1").arg(rowCount); }
    void advance() override { ++advanced; }
    void end() override { steps << QStringLiteral("end"); }
};
