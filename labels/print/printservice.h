#pragma once

#include "seam.h"
#include "preparedreport.h"

class QWidget;

// The printers of the system. Printing goes through here so that tests can record it.
class PrintService : public Seam<PrintService> {
public:
    virtual ~PrintService() = default;

    // Prints the prepared pages on the printer named in the options ("预设": the system's
    // default; where it has none, the printer the station chose in the print dialog, which
    // is shown the first time even when not asked for), the number of copies handed to the
    // print system, each page on its own paper (the template's, or its sheet's), drawn on
    // the dots of the resolution the printer prints at (asked once for a printer whose
    // queue does not say), the job named after template and goods. With a dialog first
    // when asked (its copies start at the options' copies; the paper stays unless the
    // operator chooses another in its paper settings; for sheets of labels it asks at which
    // position to start), and a progress window when asked. True when the job went to the
    // printer; false when the operator cancelled or there was nothing to print (no pages,
    // or no copies). Throws ReportError when there is no printer or it cannot print.
    virtual bool print(const PreparedReport &prepared, const ReportModel::PrintOptions &options, bool showDialog,
                       bool showProgress, QWidget *parent) = 0;

    static PrintService &standard();   // the system's printers
};
