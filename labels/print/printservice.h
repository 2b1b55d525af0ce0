#pragma once

#include "joboutcome.h"
#include "preparedreport.h"
#include "seam.h"

#include <QPageLayout>
#include <QStringList>
#include <optional>

class QWidget;

// Where and how the jobs of one print go: settled once, before the first of them is sent.
struct PrintSetup {
    QString printer;               // as the system names it
    int dotsPerInch = 0;           // the dots the printer prints on: barcodes' bars are whole ones
    QString media;                 // the paper, as the print system names it ("A4", "Custom.60x40mm")
    QPageLayout paper;             // chosen in the print dialog, every page on it; invalid: each page on its own
    bool collate = true;
    std::optional<int> copies;     // chosen in the print dialog, for the job it was shown for
    int firstPosition = 0;         // where on a partly used sheet the labels begin; 0: as prepared
    QStringList jobOptions;        // further job attributes, name and value pairs: two-sided or not, the dialog's printer properties
    QString notice;                // for the operator before the jobs go (a paused queue)
};

// The printers of the system. Printing goes through here so that tests can record it.
class PrintService : public Seam<PrintService> {
public:
    virtual ~PrintService() = default;

    // On the window's thread, for a print whose first job is `first`: the printer its
    // options name ("预设": the system's default; where it has none, the printer the station
    // chose in the print dialog, which is shown the first time even when not asked for), the
    // print dialog when asked (its copies start at the job's; the paper stays the template's
    // unless the operator chooses another in its paper settings; for sheets of labels it
    // asks at which position to start), without it for sheets of labels a question where on
    // the partly used sheet the labels begin (proposing the job's position), and the
    // resolution the printer prints at (asked once for a printer whose queue does not say).
    // None when the operator cancelled. Throws ReportError when there is no printer.
    virtual std::optional<PrintSetup> setUp(const PreparedReport &first, bool showDialog, QWidget *parent) = 0;

    // On any thread: one job to the printer set up, as many copies as its print options
    // say, each page drawn on the dots of the printer, the job named after template and
    // goods. Queued with the print system's number for it, or refused saying why.
    virtual JobOutcome submit(const PreparedReport &job, const PrintSetup &setup) = 0;

    static PrintService &standard();   // the system's printers
};

// The resolution jobs to the printer named so are drawn at, where it is known without
// asking anybody; 0 when it is not (or there is no such printer).
int knownDotsPerInch(const QString &printer);
