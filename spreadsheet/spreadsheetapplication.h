#pragma once

#include "engineerror.h"
#include "spreadsheetprograms.h"
#include "workbookmodel.h"

#include <QDir>
#include <QString>
#include <memory>
#include <vector>

// The operator's own folder of workbooks handed to the spreadsheet programs, made when
// missing; workbooks handed over long ago are removed from it.
QDir handOverFolder();

// The kind's spreadsheet program is not installed.
class ProgramMissing : public EngineError {
public:
    using EngineError::EngineError;
};

// A spreadsheet program as the exports drive it: connected to, made visible, given a
// caption, asked for new workbooks that are then filled cell by cell. The workbooks are
// built here in memory and reach the program by handOver(), each as an .xlsx file opened
// as a new, unsaved document; the program keeps them after the export, and nothing here
// ever saves, closes or quits it.
class SpreadsheetApplication {
public:
    using Kind = SpreadsheetPrograms::Kind;

    explicit SpreadsheetApplication(Kind kind);
    ~SpreadsheetApplication();

    void connect();        // finds the program; throws ProgramMissing
    void disconnect();     // the program and what it was handed stay open
    bool isConnected() const { return !m_program.isEmpty(); }

    void setVisible(bool visible);
    // Kept as the exports set it; the program's window title is the program's own business.
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }

    // The workbooks open in the program through this application, the new ones last.
    Workbook &addWorkbook();
    int workbookCount() const;
    Workbook &workbook(int index);   // from 1; throws for one that is not there
    void closeWorkbooks();           // those not handed over yet are dropped

    // Writes the workbooks added since the last hand-over to files named after `title` and
    // starts the program with them; when there are none but the program was made
    // visible, starts it alone.
    void handOver(const QString &title);

private:
    void requireConnected() const;

    Kind m_kind;
    QString m_program;
    bool m_visible = false;
    QString m_caption;
    std::vector<std::unique_ptr<Workbook>> m_workbooks;
    int m_handedOver = 0;   // the first workbooks, already with the program (their cells let go)
};
