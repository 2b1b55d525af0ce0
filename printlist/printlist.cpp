#include "printlist.h"

#include "connection.h"
#include "goodssearch.h"
#include "labelprices.h"
#include "query.h"
#include "tablenames.h"

#include <QStringList>

QString printListViewSql()
{
    return QStringLiteral("select * from %1 order by %2 desc").arg(Db::PrintList::table, Db::PrintList::id);
}

QString notFoundViewSql()
{
    return QStringLiteral("select * from %1 order by %2 desc").arg(Db::NotFound::table, Db::NotFound::id);
}

PrintList::PrintList(Connection &cnn, Query &bqqry, Query &wzdqry, PrintListWindow &window)
    : m_cnn(cnn), m_bqqry(bqqry), m_wzdqry(wzdqry), m_window(window),
      m_sqry(std::make_unique<Query>(cnn)), m_s2qry(std::make_unique<Query>(cnn)), m_wqry(std::make_unique<Query>(cnn))
{
}

PrintList::~PrintList() = default;

// The five-field lookup. Any matching row is the "first" one (no order is asked for), so
// a scanned barcode is looked up exactly first (a GS1 article number in each of its forms),
// then through the search index, and only then by a scan over the whole catalogue. A
// whole article number is found by its forms alone: its digits inside another goods'
// barcode or name are not that goods. A chain's station looks in its copy of the
// catalogue, whether the server answers or not.
bool PrintList::lookUpText(const QString &text)
{
    m_sqry->close();
    m_sqry->setSql(GoodsSearch::exactMatchSql());
    m_sqry->setParameter(QStringLiteral("t"), text);
    m_sqry->open();
    if (!m_sqry->isEmpty())
        return true;

    // An article number found in another of its forms is that article, not some goods
    // whose fields merely hold its digits.
    if (const QMap<int, QString> forms = gtinForms(text); !forms.isEmpty()) {
        m_sqry->close();
        m_sqry->setSql(GoodsSearch::gtinMatchSql());
        for (const int length : {8, 12, 13, 14})
            m_sqry->setParameter(QStringLiteral("g%1").arg(length), forms.contains(length) ? QVariant(forms.value(length)) : QVariant());
        m_sqry->open();
        return !m_sqry->isEmpty();
    }

    m_sqry->close();
    const GoodsSearch search(text, printListSearchFields());
    m_sqry->setSql(search.firstMatchSql());
    m_sqry->setParameter(QStringLiteral("p"), search.likePattern());
    if (search.canUseIndex())
        m_sqry->setParameter(QStringLiteral("m"), search.matchExpression());
    m_sqry->open();
    return !m_sqry->isEmpty();
}

QString notFoundReason(const QString &text)
{
    return QStringLiteral("未找到商品“%1”，已记入未找到的商品。").arg(text);
}

bool PrintList::addFromText(const QString &text)
{
    if (lookUpText(text)) {
        addGoodsToList();
        return true;
    }
    recordNotFound(text);
    return false;
}

// The box is emptied before the lookup: the next scan stands alone, also when this one
// fails with an error.
void PrintList::addFromScanBox()
{
    const QString text = m_window.scanBoxText();
    m_window.clearScanBox();
    m_window.focusScanBox();
    const bool added = addFromText(text);
    reloadPrintList();
    if (!added)
        m_window.scanFailed(notFoundReason(text));
}

void PrintList::addFromQueryBox()
{
    addFromText(m_window.queryBoxText());
    m_window.clearQueryBox();
    reloadPrintList();
    m_window.focusQueryBox();
}

void PrintList::addFromPickList(const QVariant &code)
{
    m_sqry->close();
    m_sqry->clearSql();
    m_sqry->addSql(QStringLiteral("SELECT * FROM %1").arg(Db::Catalogue::table));
    m_sqry->addSql(QStringLiteral("where (药品编号 like :bh) "));
    m_sqry->setParameter(QStringLiteral("bh"), code); // no wildcards: that code; Null matches nothing
    m_sqry->open();
    if (!m_sqry->isEmpty())
        addGoodsToList();
    reloadPrintList();
    m_window.clearQueryBox();
    m_window.hidePickList();
}

// The detail boxes show the goods found; a Null field leaves what its box showed before.
void PrintList::showDetails(const Query &goods)
{
    const std::pair<const char *, PrintListWindow::DetailBox> details[] = {
        {"药品全名", PrintListWindow::DetailBox::Name},   {"供应商", PrintListWindow::DetailBox::Supplier},
        {"生产厂家", PrintListWindow::DetailBox::Maker},  {"规格", PrintListWindow::DetailBox::Specification},
        {"售价", PrintListWindow::DetailBox::Price},
    };
    for (const auto &[field, box] : details) {
        const QString name = QString::fromUtf8(field);
        if (!goods.value(name).isNull())
            m_window.setDetailBox(box, goods.text(name));
    }
    m_detailsShown = goods.value(Db::Catalogue::number.toString());
}

// The goods the detail boxes show may have changed in the catalogue since: they show its
// values now. Goods no longer there leave the boxes as they were.
void PrintList::refreshDetails()
{
    if (m_detailsShown.isNull())
        return;
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("SELECT * FROM %1 WHERE %2 = :n").arg(Db::Catalogue::table, Db::Catalogue::number));
    m_sqry->setParameter(QStringLiteral("n"), m_detailsShown);
    m_sqry->open();
    if (!m_sqry->isEmpty())
        showDetails(*m_sqry);
    m_sqry->close();
}

void PrintList::addGoodsToList()
{
    Query &found = *m_sqry;
    showDetails(found);
    const QVariant code = found.value(QStringLiteral("药品编号"));
    LabelPrices::askedFor(m_cnn.database(), code);

    m_s2qry->close();
    m_s2qry->setSql(QStringLiteral("select * from %1 where (%2=:stm)").arg(Db::PrintList::table, Db::Goods::code));
    m_s2qry->setParameter(QStringLiteral("stm"), code);
    m_s2qry->open();
    // Goods already in the list: one more copy, ticked to be printed, and the goods' values
    // as the catalogue holds them now, so that the label never prints a price the catalogue
    // no longer has.
    if (!m_s2qry->isEmpty()) {
        m_wqry->clearSql();
        m_wqry->addSql(QStringLiteral("UPDATE %1 SET %1.%2 =iif(%1.%2 is null,0,%1.%2)+1, %3 = 1,")
            .arg(Db::PrintList::table, Db::Goods::copies, Db::PrintList::chosen));
        m_wqry->addSql(QStringLiteral(" 药品全名=:mc, 供应商=:gy, 规格=:gg, 生产厂家=:cj, 条形码=:txm, 单位=:dw, 售价=:sj"));
        m_wqry->addSql(QStringLiteral(" WHERE (%1.%2=:bh) ").arg(Db::PrintList::table, Db::Goods::code));
        const std::pair<const char *, const char *> values[] = {{"mc", "药品全名"}, {"gy", "供应商"}, {"gg", "规格"},
            {"cj", "生产厂家"}, {"txm", "条形码"}, {"dw", "单位"}, {"sj", "售价"}};
        for (const auto &[parameter, field] : values)
            m_wqry->setParameter(QString::fromLatin1(parameter), found.value(QString::fromUtf8(field)));
        m_wqry->setParameter(QStringLiteral("bh"), m_s2qry->value(QStringLiteral("药品编号")));
        m_wqry->execSql();
        return;
    }
    m_bqqry.append();
    m_bqqry.setValue(QStringLiteral("选择"), true);
    for (const char *field : {"药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价"}) {
        const QString name = QString::fromUtf8(field);
        m_bqqry.setValue(name, found.value(name));
    }
    m_bqqry.setValue(QStringLiteral("份数"), 1);
    m_bqqry.commit();
}

void PrintList::recordNotFound(const QString &text)
{
    m_wzdqry.open();
    m_wzdqry.append();
    m_wzdqry.setValue(QStringLiteral("条码"), text);
    m_wzdqry.commit();
}

void PrintList::selectAll()
{
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("UPDATE %1 SET %2 = 1").arg(Db::PrintList::table, Db::PrintList::chosen));
    m_sqry->execSql();
}

void PrintList::clearSelection()
{
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("UPDATE %1 SET %2 =0 ").arg(Db::PrintList::table, Db::PrintList::chosen));
    m_sqry->execSql();
}

void PrintList::clearSelection(const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return;
    QStringList numbers;
    for (const qint64 id : ids)
        numbers << QString::number(id);
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("UPDATE %1 SET %2 =0 WHERE %3 IN (%4)")
        .arg(Db::PrintList::table, Db::PrintList::chosen, Db::PrintList::id, numbers.join(QLatin1Char(','))));
    m_sqry->execSql();
}

void PrintList::deleteCurrentRow()
{
    if (!m_window.confirm(QStringLiteral("您是否确定要删除这笔记录吗?")))
        return;
    if (m_bqqry.isEmpty())
        return; // nothing to delete on an empty list
    m_bqqry.deleteRow();
    m_bqqry.commit();
}

void PrintList::deleteAllRows()
{
    if (!m_window.confirm(QStringLiteral("您是否确定要删除所有记录吗?")))
        return;
    m_sqry->close();
    m_sqry->setSql(QStringLiteral("delete * from %1").arg(Db::PrintList::table));
    m_sqry->execSql();
    reloadPrintList();
}

void PrintList::reloadPrintList()
{
    m_bqqry.close();
    m_bqqry.open();
}
