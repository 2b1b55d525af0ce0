/*
 * Builds the program's windows and makes the application-wide settings. The login window is made
 * first; the main window is passed the login window, and the other windows the main window, as
 * parent. The accounts and catalogue windows get the current user through a lambda that asks the
 * login window at each call. After construction the windows are linked by setChain and attach.
 */
#include "windowset.h"

#include "aboutwindow.h"
#include "mainwindow.h"
#include "accountswindow.h"
#include "errorreport.h"
#include "fonts.h"
#include "icons.h"
#include "loginwindow.h"
#include "prompts.h"
#include "cataloguewindow.h"
#include "spreadsheetprograms.h"
#include "notfoundwindow.h"

#include <QApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

// Members are built in their declaration order, which this list follows; the later windows use
// m_main's connection, so m_main must stay declared before them.
WindowSet::WindowSet(const QString &programDir)
    : m_login(std::make_unique<LoginWindow>()),
      m_main(new MainWindow(programDir, m_login.get())),
      m_notFound(new NotFoundWindow(m_main->cnn(), m_main)),
      m_about(new AboutWindow(m_main)),
      m_accounts(new AccountsWindow(m_main->cnn(), [this] { return m_login->currentUser(); }, m_main)),
      m_catalogue(new CatalogueWindow(m_main->cnn(), m_main))
{
    m_catalogue->setChain(m_main->chain(), [this] { return m_login->currentUser(); });
    m_login->attach(m_main, m_accounts);
    m_main->attach(m_login.get(), m_notFound, m_about, m_accounts, m_catalogue);
}

WindowSet::~WindowSet() = default;

bool hasChineseFont()
{
    return !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
}

void prepareApplication()
{
    // The toolkit's own words (OK, Yes, No, Cancel, the file dialogs) in Chinese too, where
    // a font can show them.
    static QTranslator toolkit;
    // The translator is static so that it outlives this function while installed. It is installed
    // only when a Chinese font exists and the Chinese qtbase catalogue loads from the toolkit's
    // translations directory.
    if (hasChineseFont()
        && toolkit.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkit);
    QApplication::setApplicationName(applicationTitle());
    // Task bars group the windows under the menu entry bq.desktop and show its icon.
    QApplication::setDesktopFileName(QStringLiteral("bq"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/logo.svg")));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    registerFontSubstitutes();
    SpreadsheetPrograms::setFailureReport(reportError);
    qApp->setStyleSheet(programStyleSheet());
}

void tellWhenNoChineseFont()
{
    if (!hasChineseFont())
        tellNoChineseFont();
}

// In English: Chinese would be boxes on a machine without a font for it.
void tellNoChineseFont()
{
    const QString text = QStringLiteral("No Chinese font was found: the Chinese texts of the windows and labels show as boxes.\r"
                                        "Install Chinese fonts (on Debian: sudo apt install fonts-noto-cjk fonts-arphic-uming "
                                        "fonts-wqy-zenhei), then start the program again.");
    // The console warning is one line, so each \r becomes a space; the dialog gets the text with
    // its line breaks.
    qWarning().noquote() << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '));
    Prompts::current().message(QStringLiteral("No Chinese font"), text, Prompts::Icon::Exclamation);
}
