#pragma once

#include "modalwindow.h"

#include <QScopedPointer>

namespace Ui { class AboutWindow; }

// The about box: the product, what it does, the maker's contacts and web address.
class AboutWindow : public ModalWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget *parent = nullptr);
    ~AboutWindow() override;

    static QString webAddress();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void placeWebAddress();

    QScopedPointer<Ui::AboutWindow> m_ui;
};
