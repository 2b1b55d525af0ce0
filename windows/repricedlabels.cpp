/*
 * Puts repriced goods into the print list through LabelPrices and tells the operator how many. The
 * offer pairs a count of those goods with that action.
 */
#include "repricedlabels.h"

#include "connection.h"
#include "labelprices.h"
#include "prompts.h"

void addRepricedLabels(Connection &cnn)
{
    const int goods = LabelPrices::addRepriced(cnn.database());
    Prompts::current().message(
        QStringLiteral("信息"),
        goods > 0 ? QStringLiteral("已把 %1 种调价的商品放入打印清单并勾选，可以打印标签了。").arg(goods)
                  : QStringLiteral("没有调价的商品：打印过标签的商品，售价都与最后打印的标签相同。"),
        Prompts::Icon::Information);
}

RepricedLabelsOffer repricedLabelsOffer(Connection &cnn)
{
    // Both lambdas hold `cnn` by reference, so the connection must outlive the offer.
    return {[&cnn] { return LabelPrices::repricedCount(cnn.database()); }, [&cnn] { addRepricedLabels(cnn); }};
}
