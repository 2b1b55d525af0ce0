#pragma once

#include "modalwindow.h"

#include <QScopedPointer>
#include <functional>
#include <memory>

namespace Ui { class AccountsWindow; }
class Connection;
class Query;
class QueryTableModel;

// The accounts window: user names, passwords, job titles and roles. An administrator sees
// and edits every account; any other user only their own. Changes are held until "保存".
class AccountsWindow : public ModalWindow {
    Q_OBJECT
public:
    // `currentUser`: the name left in the login window's user box.
    AccountsWindow(Connection &cnn, std::function<QString()> currentUser, QWidget *parent = nullptr);
    ~AccountsWindow() override;

    // The job-title and role boxes with their labels and the add and delete buttons are
    // for administrators only; set once, by the login.
    void setAdministratorControlsVisible(bool visible);
    Query &userqry() const { return *m_userqry; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void loadAccounts();
    void addAccount();
    void editAccount();         // 修改
    void saveAccounts();        // 保存
    void deleteAccount();

    QScopedPointer<Ui::AccountsWindow> m_ui;
    std::function<QString()> m_currentUser;
    std::unique_ptr<Query> m_userqry;
    QueryTableModel *m_model = nullptr;
};
