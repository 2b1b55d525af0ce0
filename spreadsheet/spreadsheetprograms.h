#pragma once

#include "seam.h"

#include <QString>
#include <QStringList>
#include <functional>

// The spreadsheet programs of this computer, and how a workbook file reaches one as a
// new, unsaved document. Tests put a scripted one in place.
class SpreadsheetPrograms : public Seam<SpreadsheetPrograms> {
public:
    enum class Kind { Excel, Wps };

    virtual ~SpreadsheetPrograms() = default;
    // The program that stands for Excel (Microsoft Excel, else LibreOffice Calc) or for
    // WPS (its spreadsheet program, et); empty when none is installed.
    virtual QString find(Kind kind) const = 0;
    // Starts the program with each file as a new, unsaved document; with no file, the
    // program alone. Throws EngineError when it cannot be started; a program that starts
    // and then ends with an error is told of through the failure report.
    virtual void open(const QString &program, const QStringList &files) = 0;

    static SpreadsheetPrograms &standard();   // the computer's own

    // Where a program that ended with an error is reported. The export that started it is
    // over by then: the report comes later, from the event loop.
    static void setFailureReport(std::function<void(const QString &error)> report);
};
