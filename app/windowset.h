#pragma once

#include <QString>
#include <memory>

class AboutWindow;
class MainWindow;
class AccountsWindow;
class LoginWindow;
class CatalogueWindow;
class NotFoundWindow;

// The program's six windows, created in their fixed order and kept for the whole run.
// Creating the main window opens the database. The login window is the lead window: the
// program runs while it is open.
class WindowSet {
public:
    explicit WindowSet(const QString &programDir);
    ~WindowSet();

    LoginWindow &login() const { return *m_login; }
    MainWindow &main() const { return *m_main; }
    NotFoundWindow &notFound() const { return *m_notFound; }
    AboutWindow &about() const { return *m_about; }
    AccountsWindow &accounts() const { return *m_accounts; }
    CatalogueWindow &catalogue() const { return *m_catalogue; }

private:
    std::unique_ptr<LoginWindow> m_login;   // owns the others, through Qt's parents
    MainWindow *m_main;
    NotFoundWindow *m_notFound;
    AboutWindow *m_about;
    AccountsWindow *m_accounts;
    CatalogueWindow *m_catalogue;
};

// Application-wide settings made once before any window: style, fonts, title, icon.
void prepareApplication();

// Whether a font that covers Simplified Chinese is installed.
bool hasChineseFont();

// At start: without a font that covers Chinese every text would be boxes; the operator is
// told so, and which fonts to install, in words such a machine can show.
void tellWhenNoChineseFont();
void tellNoChineseFont();
