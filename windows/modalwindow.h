#pragma once

#include <QDialog>

// The base of every window: created once, shown modally over the window that opens it.
// Escape does not close it unless the window says so, and Enter presses only a button
// that holds the focus.
class ModalWindow : public QDialog {
    Q_OBJECT
public:
    explicit ModalWindow(QWidget *parent = nullptr);

    // The window at `frameTopLeft`, or in the desktop's middle, moved and made smaller as
    // far as needed for all of it, the window manager's frame and close box included, to
    // lie on the desktop.
    void placeOnDesktop(QPoint frameTopLeft);
    void centreOnDesktop();
    // Escape closes the window as its close box does (its closing rules run).
    void setClosedByEscape(bool closed) { m_closedByEscape = closed; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Escape reached the window: it closes when it says so. A window may ask first.
    virtual void escapePressed();

private:
    QMargins expectedFrame() const;

    bool m_closedByEscape = false;
};
