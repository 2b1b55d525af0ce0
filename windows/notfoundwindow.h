#pragma once

#include "modalwindow.h"

#include <QScopedPointer>
#include <memory>

namespace Ui { class NotFoundWindow; }
class Connection;
class Query;
class QueryTableModel;

// The texts that were scanned or typed and matched no goods, newest first: the operator
// corrects one in place, deletes one or deletes them all.
class NotFoundWindow : public ModalWindow {
    Q_OBJECT
public:
    explicit NotFoundWindow(Connection &cnn, QWidget *parent = nullptr);
    ~NotFoundWindow() override;

    Query &wzdqry() const { return *m_wzdqry; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readNotFound();
    void deleteCurrent();       // 删除
    void deleteAll();           // 删除所有

    QScopedPointer<Ui::NotFoundWindow> m_ui;
    std::unique_ptr<Query> m_wzdqry;
    std::unique_ptr<Query> m_sqry;
    QueryTableModel *m_model = nullptr;
};
