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

void prepareApplication()
{
    // The toolkit's own words (OK, Yes, No, Cancel, the file dialogs) in Chinese too.
    static QTranslator toolkit;
    if (toolkit.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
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
    if (!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        return;
    const QString text = QStringLiteral("没有找到中文字体：窗口和标签上的中文会显示成方框。\r"
                                        "请安装中文字体（Debian 上：sudo apt install fonts-noto-cjk fonts-arphic-uming "
                                        "fonts-wqy-zenhei），然后重新启动本软件。");
    qWarning().noquote() << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '));
    Prompts::current().message(applicationTitle(), text, Prompts::Icon::Exclamation);
}
