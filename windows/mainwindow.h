#pragma once

#include "modalwindow.h"
#include "printlist.h"

#include <QScopedPointer>
#include <memory>

namespace Ui { class MainWindow; }
class Connection;
class ChainLink;
class ExcelConnectors;
class GridFooter;
class QLabel;
class LabelOutput;
class ProgramReportHost;
class ReportObject;
class StationPrintersInDatabase;
class PickList;
class PrintListModel;
class Query;
class QMenu;
class ScannerKeys;
class WaitingScans;
class WorkbookImportCommand;

// The label-printing window: the scan and search boxes, the print list and its context
// menu. It owns the program's one database connection, opened when it is created.
class MainWindow : public ModalWindow, private PrintListWindow {
    Q_OBJECT
public:
    // programDir: the folder of the program, with its trailing separator; trfp.mdb and
    // the templates are looked up there.
    explicit MainWindow(const QString &programDir, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The windows reached from the context menu, and the login window whose closing ends
    // the program.
    void attach(QWidget *login, QDialog *notFound, QDialog *about, QDialog *accounts, QDialog *catalogue);

    Connection &cnn() const { return *m_cnn; }
    // A chain station's link to the server that keeps its catalogue; nullptr for a
    // station of its own.
    ChainLink *chain() const { return m_chain.get(); }
    Query &bqqry() const { return *m_bqqry; }
    Query &wzdqry() const { return *m_wzdqry; }
    PrintList &printList() const { return *m_printList; }
    QMenu *popupMenu() const { return m_popup; }
    QMenu *templateMenu() const { return m_dypop; }
    QMenu *designMenu() const { return m_szpop; }
    ReportObject *bqprn() const { return m_bqprn.get(); }
    Query &dyqry() const { return *m_dyqry; }
    GridFooter *footer() const { return m_footer; }

    // What a barcode scanner typed, wherever the focus was: added as a scan into 条码扫描,
    // at once, or, while a box is open over this window, once it has closed.
    void scanArrived(const QString &code);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openDatabase();
    void showChainStatus();
    void followCatalogue(bool printListChanged);
    void setUpKeyboard();
    void setUpScanner();
    bool typingIntoTheCatalogue() const;
    void takeScan(const QString &code);
    void backToScanBox();
    void setUpGrid();
    void setUpPickList();
    void buildPopupMenu();
    void buildTemplateMenu();
    void buildDesignMenu();
    void openLists();
    void showOver(QDialog *window);   // modally, then the window is active again

    void scanBoxEnter();
    void searchBoxEnter();
    void searchGoods();
    void pickCurrent();
    void closePickList();
    void placePickList();
    void popUnder(QMenu *menu, QWidget *button);
    void toggleAllTicks();
    void gridCellChanged(const QModelIndex &current, const QModelIndex &previous);
    void importPrintList();
    void exportPrintListToExcel();

    // What the print-list operations reach of this window.
    QString scanBoxText() const override;
    void clearScanBox() override;
    void focusScanBox() override;
    QString queryBoxText() const override;
    void clearQueryBox() override;
    void focusQueryBox() override;
    void hidePickList() override;
    void setDetailBox(DetailBox box, const QString &text) override;
    bool confirm(const QString &question) override;
    void scanFailed(const QString &reason) override;
    static constexpr int failedScanShownMs = 30000;

    QScopedPointer<Ui::MainWindow> m_ui;
    QString m_programDir;
    std::unique_ptr<Connection> m_cnn;
    std::unique_ptr<ChainLink> m_chain;
    std::unique_ptr<StationPrintersInDatabase> m_stationPrinters;   // the printer chosen, printers' resolutions
    std::unique_ptr<Query> m_bqqry;
    std::unique_ptr<Query> m_wzdqry;
    std::unique_ptr<PrintList> m_printList;
    std::unique_ptr<Query> m_dyqry;
    std::unique_ptr<ProgramReportHost> m_reportHost;
    std::unique_ptr<ReportObject> m_bqprn;
    std::unique_ptr<LabelOutput> m_labelOutput;
    std::unique_ptr<WorkbookImportCommand> m_listImport;
    std::unique_ptr<ExcelConnectors> m_excel;   // ExAp01, ExWb01 and ExWs01
    std::unique_ptr<ScannerKeys> m_scannerKeys;  // nullptr off an X server
    WaitingScans *m_waitingScans = nullptr;
    QMenu *m_dypop = nullptr;
    QMenu *m_szpop = nullptr;
    PrintListModel *m_bqgridModel = nullptr;
    PickList *m_pickList = nullptr;
    GridFooter *m_footer = nullptr;
    QMenu *m_popup = nullptr;
    QLabel *m_chainStatus = nullptr;
    bool m_printListStale = false;   // goods of the print list changed while it could not be read anew
    QWidget *m_login = nullptr;
    QDialog *m_notFound = nullptr;
    QDialog *m_about = nullptr;
    QDialog *m_accounts = nullptr;
    QDialog *m_catalogue = nullptr;
};
