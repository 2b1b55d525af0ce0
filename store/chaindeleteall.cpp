/*
 * Gives the texts and the check for emptying a chain's catalogue. refusal gates on
 * status.canDeleteAll, question asks the operator to type the goods count, confirmed compares what
 * was typed, and notConfirmed says that nothing was deleted.
 */
#include "chaindeleteall.h"

#include "chainlink.h"

QString ChainDeleteAll::refusal(const ChainStatus &status)
{
    if (status.canDeleteAll)
        return {};
    return QStringLiteral("全部删除会删掉各门店共用的总部商品资料，只有商品资料的所有者（总部设置服务器的帐号）才能做。\r"
                          "要删除商品，请选中后一种一种地删除再保存，或用导入商品修改。");
}

QString ChainDeleteAll::question(qint64 goods)
{
    return QStringLiteral("总部商品资料中的全部 %1 种商品都会被删除，各门店的标签都用这些商品资料"
                          "（删除后可以在服务器上用 bq-makedb --restore-deleted 恢复）。\r"
                          "确定要删除的话，请输入商品的种数 %1：")
        .arg(goods);
}

bool ChainDeleteAll::confirmed(const QString &typed, qint64 goods)
{
    QString digits = typed.trimmed();
    // For example, "12,345" or "12，345" becomes "12345" and matches QString::number(12345). Inner
    // spaces or other separators do not match.
    digits.remove(QLatin1Char(',')).remove(QChar(0xFF0C));   // 99,999 and its full-width comma
    return digits == QString::number(goods);
}

QString ChainDeleteAll::notConfirmed(qint64 goods)
{
    return QStringLiteral("输入的不是总部商品资料的种数 %1：一种商品也没有删除。").arg(goods);
}
