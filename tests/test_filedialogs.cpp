// The program's file dialogs: what they list and what they return, and that they leave
// the database's files to SQLite. The database is shared with other programs at any time;
// SQLite keeps POSIX locks on trfp.mdb and its -wal and -shm files, and such locks belong
// to the whole process: any close() of one of those files anywhere in the program drops
// them, and the next program to open the database then takes itself for the only user and
// rebuilds the -shm under us.
#include "mainwindow.h"
#include "connection.h"
#include "enginedialogs.h"
#include "filedialogs.h"
#include "loginwindow.h"
#include "modal.h"
#include "previewwindow.h"
#include "scriptedprompts.h"
#include "sqlite.h"
#include "testdatabase.h"
#include "windowset.h"
#include "workbookimportcommand.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Every open and close of the given files by anyone from now on, as inotify reports it.
class FileAccessWatch {
public:
    explicit FileAccessWatch(const QStringList &paths) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0)
            qFatal("inotify_init1 failed");
        for (const QString &path : paths) {
            const int watch = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_CLOSE);
            if (watch < 0)
                qFatal("cannot watch %s", qPrintable(path));
            m_names.insert(watch, QFileInfo(path).fileName());
        }
    }
    ~FileAccessWatch() { close(m_fd); }

    // What happened since the watch began, such as "trfp.mdb-shm opened".
    QStringList events() const
    {
        QStringList seen;
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                seen << m_names.value(event->wd) + (event->mask & IN_OPEN ? QStringLiteral(" opened") : QStringLiteral(" closed"));
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return seen;
    }

private:
    int m_fd;
    QHash<int, QString> m_names;
};

// Runs `action`, which shows a file dialog modally, and `whileShown` once the dialog is
// up; the dialog is cancelled afterwards unless `whileShown` closed it. Returns whether a
// file dialog was shown.
bool whileFileDialogShown(const std::function<void()> &action, const std::function<void(QFileDialog &)> &whileShown)
{
    bool shown = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer.stop();
        shown = true;
        whileShown(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    timer.start();
    action();
    timer.stop();
    return shown;
}

// Goes to `folder` in the dialog, as the operator does, and waits until the dialog has
// listed it: every entry's icon and type were asked for before the model says so.
void listFolder(QFileDialog &dialog, const QString &folder)
{
    auto *model = dialog.findChild<QFileSystemModel *>();
    QVERIFY(model);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(folder);
    QTRY_VERIFY(loaded.contains(QVariantList{QDir::cleanPath(folder)}));
}

// The entries the dialog offers in `folder`, by name.
QStringList offered(QFileDialog &dialog, const QString &folder)
{
    auto *model = dialog.findChild<QFileSystemModel *>();
    const QModelIndex parent = model->index(folder);
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex entry = model->index(row, 0, parent);
        if (entry.flags().testFlag(Qt::ItemIsEnabled))
            names << entry.data().toString();
    }
    names.sort();
    return names;
}

// One transaction of more pages than the first 32 KiB region of the -shm indexes (4062
// frames), as a large import writes: the connection then has two regions mapped.
void writeManyPages(Connection &cnn, int batch)
{
    cnn.database().exec(QStringLiteral("with recursive n (i) as (select 1 union all select i + 1 from n where i < 4200) "
                                       "insert into 大批 (批次, 内容) select %1, randomblob(3900) from n").arg(batch));
}

using PickFile = std::function<QString(const QString &folder)>;
using OpenFileDialog = std::function<void(MainWindow &main)>;

void triggerPreviewButton(MainWindow &main, const char *button)
{
    PreviewWindow preview(PreparedReport(), PreviewWindow::Settings(), &main);
    preview.findChild<QAction *>(QString::fromLatin1(button))->trigger();
}

} // namespace

Q_DECLARE_METATYPE(PickFile)
Q_DECLARE_METATYPE(OpenFileDialog)

class TestFileDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { prepareApplication(); }
    void dialogsOfferByNameAndReturnThePick_data();
    void dialogsOfferByNameAndReturnThePick();
    void fileDialogsLeaveTheDatabaseToSQLite_data();
    void fileDialogsLeaveTheDatabaseToSQLite();
};

void TestFileDialogs::dialogsOfferByNameAndReturnThePick_data()
{
    QTest::addColumn<PickFile>("pick");
    QTest::addColumn<QStringList>("filters");   // the names the dialog shows, the first chosen at first
    QTest::addColumn<QString>("chosen");        // the filter the operator chooses; empty: the first
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("typed");   // empty: the file selected at first is taken
    QTest::addColumn<QString>("picked");
    const PickFile workbook = [](const QString &folder) {
        return FileDialogs::current().openFile(nullptr, WorkbookImportCommand::fileFilter(), folder + QStringLiteral("b.xls"));
    };
    const QStringList workbookFilters = {"XLS", "Excel 工作簿", "CSV 文本", "全部数据文件"};
    QTest::newRow("workbook, starting at the last one")
        << workbook << workbookFilters << QString() << QStringList{"A.XLS", "b.xls", "c.Xls"} << QString() << "b.xls";
    QTest::newRow("workbook of the newer format")
        << workbook << workbookFilters << "Excel 工作簿" << QStringList{"e.XLSX"} << "e.XLSX" << "e.XLSX";
    QTest::newRow("comma-separated values")
        << workbook << workbookFilters << "CSV 文本" << QStringList{"f.csv", "g.Csv"} << "g.Csv" << "g.Csv";
    QTest::newRow("any file an import reads") << workbook << workbookFilters << "全部数据文件"
                                              << QStringList{"A.XLS", "b.xls", "c.Xls", "e.XLSX", "f.csv", "g.Csv"} << "f.csv"
                                              << "f.csv";
    QTest::newRow("report to open") << PickFile([](const QString &) {
        return EngineDialogs::current().chooseFile(nullptr, QStringLiteral("打开报表"), QStringLiteral("已生成的报表 (*.fp3)"), false);
    }) << QStringList{"已生成的报表 (*.fp3)"} << QString() << QStringList{"r.fp3"} << "r.fp3" << "r.fp3";
    QTest::newRow("report to save under a new name") << PickFile([](const QString &) {
        return EngineDialogs::current().chooseFile(nullptr, QStringLiteral("保存报表"), QStringLiteral("已生成的报表 (*.fp3)"), true);
    }) << QStringList{"已生成的报表 (*.fp3)"} << QString() << QStringList{"r.fp3"} << "新报表" << "新报表";
}

void TestFileDialogs::dialogsOfferByNameAndReturnThePick()
{
    QFETCH(PickFile, pick);
    QFETCH(QStringList, filters);
    QFETCH(QString, chosen);
    QFETCH(QStringList, offered);
    QFETCH(QString, typed);
    QFETCH(QString, picked);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    for (const char *name : {"A.XLS", "b.xls", "c.Xls", "d.txt", "r.fp3", "xls", "e.XLSX", "f.csv", "g.Csv", "h.csv.txt"}) {
        QFile file(folder + QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QString result;
    QVERIFY(whileFileDialogShown([&] { result = pick(folder); }, [&](QFileDialog &dialog) {
        auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        QCOMPARE(shown, filters);
        QCOMPARE(types->currentIndex(), 0);
        if (!chosen.isEmpty())
            dialog.selectNameFilter(dialog.nameFilters().at(int(filters.indexOf(chosen))));
        dialog.setDirectory(folder);
        QTRY_COMPARE(::offered(dialog, folder), offered);
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!typed.isEmpty())
            name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    }));
    QCOMPARE(result, folder + picked);
}

void TestFileDialogs::fileDialogsLeaveTheDatabaseToSQLite_data()
{
    QTest::addColumn<OpenFileDialog>("open");
    QTest::newRow("workbook import") << OpenFileDialog([](MainWindow &main) {
        main.popupMenu()->findChild<QAction *>(QStringLiteral("Excel1"))->trigger();
    });
    QTest::newRow("preview: open") << OpenFileDialog([](MainWindow &main) { triggerPreviewButton(main, "openButton"); });
    QTest::newRow("preview: save") << OpenFileDialog([](MainWindow &main) { triggerPreviewButton(main, "saveButton"); });
}

// The dialog lists the program's folder while the program works on the database. Then
// another program adds a good, the operator scans it and a large write follows: nothing
// opened the database's files meanwhile, the other program found the -shm in use and left
// it alone, and every write of both programs is in the file. The day began with a large
// write, so the program has both regions of the -shm mapped while the WAL, started over,
// uses the first only: a program that rebuilt the -shm would leave it one region long, and
// the program's next large write would fall past its end (SIGBUS).
void TestFileDialogs::fileDialogsLeaveTheDatabaseToSQLite()
{
    QFETCH(OpenFileDialog, open);
    TestDatabase db;
    db.exec(QStringLiteral("insert into sp (药品编号, 药品全名, 条形码) values ('YP1', '板蓝根颗粒', '6907654321098')"));
    ScriptedPrompts prompts;
    WindowSet windows(db.folder());
    MainWindow &main = windows.main();
    const QString shm = db.path() + QStringLiteral("-shm");
    auto scan = [&](const QString &barcode) {
        auto *box = main.findChild<QLineEdit *>(QStringLiteral("lcp"));
        box->setText(barcode);
        QTest::keyClick(box, Qt::Key_Return);
    };

    windows.login().show();
    const bool loggedIn = whileModal(main, [&] { windows.login().findChild<QPushButton *>(QStringLiteral("dlbtn"))->click(); }, [&] {
        main.cnn().database().exec(QStringLiteral("create table 大批 (批次 INTEGER, 内容 BLOB) strict"));
        writeManyPages(main.cnn(), 1);
        scan(QStringLiteral("6907654321098"));
        QCOMPARE(QFileInfo(shm).size(), qint64(2 * 32768));

        FileAccessWatch watch({db.path(), db.path() + QStringLiteral("-wal"), shm});
        QVERIFY(whileFileDialogShown([&] { open(main); }, [&](QFileDialog &dialog) { listFolder(dialog, db.folder()); }));
        QCOMPARE(watch.events().join(QStringLiteral(", ")), QString());

        QProcess other;
        other.start(QStringLiteral("sqlite3"), {db.path(), QStringLiteral("insert into sp (药品编号, 药品全名, 条形码) "
                                                                           "values ('YP9', '新到的药', '6909999999999')")});
        QVERIFY(other.waitForFinished());
        QCOMPARE(other.readAllStandardError(), QByteArray());
        QCOMPARE(other.exitCode(), 0);
        scan(QStringLiteral("6909999999999"));
        writeManyPages(main.cnn(), 2);
    });
    QVERIFY(loggedIn);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("select group_concat(药品编号, '|') from (select 药品编号 from bqdy order by id)")).toString(),
             QStringLiteral("YP1|YP9"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from sp where 药品编号 = 'YP9'")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from 大批")).toInt(), 2 * 4200);
}

QTEST_MAIN(TestFileDialogs)
#include "test_filedialogs.moc"
