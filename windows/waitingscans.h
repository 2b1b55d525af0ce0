#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QWidget;

// Scans that arrive while a box is open over `window` (a message box, the preview, another
// window of the program): the box keeps them, and `take` gets them, in the order scanned,
// once no box stands over the window any more, when the operation that opened the box is over.
class WaitingScans : public QObject {
public:
    WaitingScans(QWidget *window, std::function<void(const QString &code)> take);

    void arrive(const QString &code);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeWhenFree();

    QWidget *m_window;
    std::function<void(const QString &)> m_take;
    QStringList m_codes;
    QPointer<QWidget> m_box;   // the box over the window, watched for its closing
};
