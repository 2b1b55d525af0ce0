#include "waitingscans.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

WaitingScans::WaitingScans(QWidget *window, std::function<void(const QString &)> take)
    : QObject(window), m_window(window), m_take(std::move(take))
{
}

void WaitingScans::arrive(const QString &code)
{
    m_codes << code;
    takeWhenFree();
}

void WaitingScans::takeWhenFree()
{
    if (QWidget *box = QApplication::activeModalWidget(); box && box != m_window) {
        if (box != m_box) {
            if (m_box)
                m_box->removeEventFilter(this);
            m_box = box;
            box->installEventFilter(this);
        }
        return;
    }
    while (!m_codes.isEmpty())
        m_take(m_codes.takeFirst());
}

// A box closed: the next look comes once its closing is over, by then in the window's own
// loop, or in the loop of the next box the same operation opens.
bool WaitingScans::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::Hide) {
        m_box->removeEventFilter(this);
        m_box = nullptr;
        QTimer::singleShot(0, this, [this] { takeWhenFree(); });
    }
    return QObject::eventFilter(watched, event);
}
