#pragma once

#include "connection.h"
#include "printlist.h"
#include "query.h"

#include <QString>
#include <memory>

namespace Bench {

// The window the print-list operations report to: boxes that hold text and nothing else.
class BenchWindow : public PrintListWindow {
public:
    QString lcp, sm;
    QString scanBoxText() const override { return lcp; }
    void clearScanBox() override { lcp.clear(); }
    void focusScanBox() override {}
    QString queryBoxText() const override { return sm; }
    void clearQueryBox() override { sm.clear(); }
    void focusQueryBox() override {}
    void hidePickList() override {}
    void setDetailBox(DetailBox, const QString &) override {}
    bool confirm(const QString &) override { return true; }
    void scanFailed(const QString &) override {}
};

// A station's print list driven without its window, wherever its catalogue lives: it
// starts with 200 goods listed, as a busy shop's list holds.
struct ScanRig {
    std::unique_ptr<Connection> cnn;
    Query bqqry{*cnn};
    Query wzdqry{*cnn};
    BenchWindow window;
    PrintList list{*cnn, bqqry, wzdqry, window};

    ScanRig(const QString &folder, int goods);
    double scan(const QString &text);   // ms
    void dropNewest();                  // keeps the list at its 200 rows between samples
};

} // namespace Bench
