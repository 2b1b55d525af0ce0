#pragma once

#include <QApplication>

// The program's application object. Every handler of the windows runs through the error
// guard; this is the net under them all: an error thrown where no guard stands is
// reported here and never unwinds through the toolkit's event loop.
class Application : public QApplication {
public:
    Application(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};
