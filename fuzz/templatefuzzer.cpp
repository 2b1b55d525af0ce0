// Feeds arbitrary bytes to the template reader and lays out whatever it reads over a few
// rows, filling every field of every page: it must answer with pages or with a
// ReportError, and never crash, read outside its memory or hang.
#include "preparedreport.h"
#include "reporterror.h"
#include "reportfile.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// Rows of the label data set, with the numbers a format has to survive.
DataRows sampleRows()
{
    DataRows data;
    data.name = QStringLiteral("dybst");
    data.columns = QStringList{"id", "选择", "药品编号", "药品全名", "供应商", "规格", "生产厂家", "条形码", "单位", "售价", "份数"};
    const QVariant prices[] = {12.5, -123.615, 1e300, std::numeric_limits<double>::quiet_NaN(), QStringLiteral("待定")};
    for (int i = 0; i < 5; ++i)
        data.rows << QVector<QVariant>{i + 1, 1, QStringLiteral("YP%1").arg(i + 1, 7, 10, QLatin1Char('0')), QStringLiteral("板蓝根颗粒"),
                                       QStringLiteral("国药"), QStringLiteral("10g*20袋"), QStringLiteral("白云山制药厂"),
                                       QStringLiteral("6901234567892"), QStringLiteral("袋"), prices[i], i == 2 ? QVariant() : QVariant(i)};
    return data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const DataRows rows = sampleRows();
    try {
        const ReportModel::Report report = ReportFile::read(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
        const PreparedReport prepared = prepareReport(report, rows);
        for (int page = 0; page < prepared.pages.size(); ++page)
            pageTexts(prepared, page);
    } catch (const ReportError &) {
        // A file that is no usable template is refused; that is the expected answer.
    }
    return 0;
}
