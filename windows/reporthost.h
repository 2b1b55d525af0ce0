#pragma once

#include "reportobject.h"

#include <functional>

class QWidget;

// The report engine's surroundings in the program: its messages in the engine's own box,
// the system's printers, and the preview window over the window that runs the report.
class ProgramReportHost : public ReportHost {
public:
    explicit ProgramReportHost(QWidget *owner);

    void engineMessage(const QString &text) override;
    bool print(const PreparedReport &prepared, const ReportModel::PrintOptions &options, bool showProgress) override;
    bool preview(ReportObject &report) override;
    void design(ReportObject &report) override;

    // The preview opens through here, and says whether its pages were printed; tests replace
    // it to look at what would be shown (nullptr: the real preview window again).
    static void setPreviewOpener(std::function<bool(ReportObject &, QWidget *owner)> opener);

private:
    QWidget *m_owner;
};
