/*
 * Test double for the print-list window. lcp and sm hold the scan and query box texts, and detail
 * boxes are stored by index without logging. Each clear, focus, hide, confirm question and scan
 * failure is appended to steps, in order. confirm takes its answers from the front of answers, so
 * a test queues one answer per expected question.
 */
#pragma once

#include "printlist.h"

#include <QStringList>

// Stands in for the main window: boxes are plain texts, and every step is logged.
class FakeWindow : public PrintListWindow {
public:
    QString lcp, sm;
    QString details[5];
    QStringList steps;
    QList<bool> answers;

    QString scanBoxText() const override { return lcp; }
    void clearScanBox() override { lcp.clear(); steps << "clear lcp"; }
    void focusScanBox() override { steps << "focus lcp"; }
    QString queryBoxText() const override { return sm; }
    void clearQueryBox() override { sm.clear(); steps << "clear sm"; }
    void focusQueryBox() override { steps << "focus sm"; }
    void hidePickList() override { steps << "hide pick list"; }
    void setDetailBox(DetailBox box, const QString &text) override { details[int(box)] = text; }
    bool confirm(const QString &question) override
    {
        steps << question;
        return answers.takeFirst();
    }
    void scanFailed(const QString &reason) override { steps << "scan failed: " + reason; }
};
