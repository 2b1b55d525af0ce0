#pragma once

#include "seam.h"

#include <QString>

class Connection;

// What a station remembers of its printers: the printer it prints to where the system names
// no default one (chosen once in the print dialog), the resolution of a printer whose
// queue does not say what it prints at (asked once), and for each template of sheets of
// labels the position after the last label printed on it, where the next run on the partly
// used sheet begins. The program keeps them in the
// station's own database; standard() keeps them for the run of a program without one
// (bq-render, the benchmarks).
class StationPrinters : public Seam<StationPrinters> {
public:
    virtual ~StationPrinters() = default;
    virtual QString chosenPrinter() = 0;                                     // empty: none
    virtual void setChosenPrinter(const QString &printer) = 0;
    virtual int dotsPerInch(const QString &printer) = 0;                     // 0: not known
    virtual void setDotsPerInch(const QString &printer, int dotsPerInch) = 0;
    virtual int nextSheetPosition(const QString &templateName) = 0;         // 1: a fresh sheet
    virtual void setNextSheetPosition(const QString &templateName, int position) = 0;

    static StationPrinters &standard();
};

// The station's printers as its database keeps them (a table of its own, made when the
// first choice is kept). In place while it lives: the main window holds one.
class StationPrintersInDatabase : public StationPrinters {
public:
    explicit StationPrintersInDatabase(Connection &cnn) : m_cnn(cnn) {}

    QString chosenPrinter() override;
    void setChosenPrinter(const QString &printer) override;
    int dotsPerInch(const QString &printer) override;
    void setDotsPerInch(const QString &printer, int dotsPerInch) override;
    int nextSheetPosition(const QString &templateName) override;
    void setNextSheetPosition(const QString &templateName, int position) override;

private:
    bool hasTable(const QString &name = QStringLiteral("station_printer"));
    void keep(const QString &printer);   // the table and the printer's row, made when missing

    Connection &m_cnn;
    Replacing m_inPlace{*this};
};
