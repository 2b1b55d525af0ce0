#pragma once

#include <QDialog>

// The base of every window: created once, shown modally over the window that opens it.
// Escape does not close it unless the window says so, and Enter presses only a button
// that holds the focus.
class ModalWindow : public QDialog {
    Q_OBJECT
public:
    explicit ModalWindow(QWidget *parent = nullptr);

    void centreOnDesktop();
    // Escape closes the window as its close box does (its closing rules run).
    void setClosedByEscape(bool closed) { m_closedByEscape = closed; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Escape reached the window: it closes when it says so. A window may ask first.
    virtual void escapePressed();

private:
    bool m_closedByEscape = false;
};
