/*
 * Places the program's dialogs on the desktop and handles their Escape and Enter keys.
 * placeOnDesktop shrinks the window to fit the available desktop less the window manager's frame,
 * then clamps its position so the framed window lies wholly on screen. centreOnDesktop works out a
 * centred frame origin and hands it to placeOnDesktop. Both take the frame from expectedFrame.
 */
#include "modalwindow.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

ModalWindow::ModalWindow(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void ModalWindow::placeOnDesktop(QPoint frameTopLeft)
{
    const QRect desktop = screen()->availableGeometry();
    const QMargins frame = expectedFrame();
    // The window is shrunk first so that the clamp below always has an upper bound at or above its
    // lower one.
    resize(size().boundedTo(desktop.size().shrunkBy(frame)));
    const QSize outer = size().grownBy(frame);
    // With a desktop spanning x 0 to 1919, an outer width of 800 and a requested x of 1500, the
    // upper bound is 1920 - 800 = 1120, so the window lands at x 1120.
    move(qBound(desktop.left(), frameTopLeft.x(), desktop.right() + 1 - outer.width()),
         qBound(desktop.top(), frameTopLeft.y(), desktop.bottom() + 1 - outer.height()));
}

void ModalWindow::centreOnDesktop()
{
    const QRect desktop = screen()->availableGeometry();
    const QSize outer = size().grownBy(expectedFrame());
    placeOnDesktop(desktop.center() - QRect(QPoint(), outer).center());
}

// The window manager tells a window's frame once it has framed it: before the first
// showing, the frame is taken as the largest of the program's windows it has framed, one
// window manager framing them alike.
QMargins ModalWindow::expectedFrame() const
{
    if (const QWindow *own = windowHandle(); own && !own->frameMargins().isNull())
        return own->frameMargins();
    QMargins largest;
    for (const QWindow *other : QGuiApplication::topLevelWindows()) {
        const QMargins frame = other->frameMargins();
        largest = QMargins(qMax(largest.left(), frame.left()), qMax(largest.top(), frame.top()),
                           qMax(largest.right(), frame.right()), qMax(largest.bottom(), frame.bottom()));
    }
    return largest;
}

void ModalWindow::escapePressed()
{
    if (m_closedByEscape)
        close();
}

void ModalWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        event->accept();
        escapePressed();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter clicks only a focused button; otherwise it is accepted and dropped, so QDialog's
        // default button never fires from it.
        if (auto *button = qobject_cast<QAbstractButton *>(focusWidget()))
            button->click();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
