#pragma once

#include "heldchanges.h"
#include "modalwindow.h"

#include <QScopedPointer>
#include <functional>
#include <memory>

namespace Ui { class CatalogueWindow; }
class ChainLink;
struct ChainWriteResult;
class Connection;
class ExcelConnectors;
class Query;
class QueryTableModel;
class WorkbookImportCommand;

// The goods catalogue: browsed, searched as the operator types, and kept by hand once
// 增加 or 修改 is pressed, anew at every opening. Added, edited and deleted rows are held
// until "保存" writes them; a search, an import and closing the window ask first whether
// to save them (HeldChanges).
// On a chain's station the catalogue is a copy of the server's: what is saved goes to the
// server in one transaction off the window's thread, and comes back through the copy; while
// the station may not change the catalogue (the server away, an account that only reads)
// the window is read-only and says why.
class CatalogueWindow : public ModalWindow {
    Q_OBJECT
public:
    explicit CatalogueWindow(Connection &cnn, QWidget *parent = nullptr);
    ~CatalogueWindow() override;

    // A chain station's link, and the user whose name goes with its changes.
    void setChain(ChainLink *chain, std::function<QString()> currentUser);

    Query &spqry() const { return *m_spqry; }
    // What typing into the grid may change: nothing at first, the rows added after 增加,
    // every row after 修改; 保存 and every opening make the grid read-only again.
    enum class Editing { None, AddedRows, AllRows };
    bool gridReadOnly() const { return m_editing == Editing::None; }
    bool isSaving() const { return m_saving; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readWholeCatalogue();
    void searchTextChanged();
    void search();
    void keepSearchText();
    bool holdsChanges();
    void dropChanges();
    void closeNow();
    void addGoods();            // 增加
    void editGoods();           // 修改
    void saveGoods();           // 保存
    void deleteGoods();         // 删除
    void importGoods();         // 导入商品
    void exportGoodsToExcel();  // 导出Excel
    void exportGoodsToWps();    // 导出WPS
    void deleteAllGoods();      // 全部删除
    void deleteAllOnServer();
    void setEditing(Editing editing);
    bool mayEditRow(int row) const;
    void showEditability();
    void showServerChanges();
    // Writes the held changes, here or on the chain's server; `done` says how it ended.
    void writeHeldChanges(HeldChanges::Done done, bool closing);
    void saveToServer(HeldChanges::Done done, bool closing);
    void savedOrNot(const ChainWriteResult &result, const HeldChanges::Done &done, bool closing);

    QScopedPointer<Ui::CatalogueWindow> m_ui;
    Connection &m_cnn;
    std::unique_ptr<Query> m_spqry;
    std::unique_ptr<Query> m_sqry;
    std::unique_ptr<WorkbookImportCommand> m_goodsImport;
    std::unique_ptr<ExcelConnectors> m_excel;   // ExAp01, ExWb01 and ExWs01
    QueryTableModel *m_model = nullptr;
    HeldChanges m_heldChanges;
    QString m_searchText;   // the search box's text before the operator changed it: 取消 puts it back
    Editing m_editing = Editing::None;
    ChainLink *m_chain = nullptr;
    std::function<QString()> m_currentUser;
    bool m_saving = false;
    class QLabel *m_whyPane = nullptr;
    // A chain's sync applies a large change in batches: the window reads its rows anew once
    // they stop coming.
    class QTimer *m_serverChangesArrived = nullptr;
};
