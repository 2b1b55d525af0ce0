#include "qpdfjoin.h"

#include "reporterror.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <vector>

namespace {

[[noreturn]] void unreadable(const QString &why)
{
    throw ReportError(QStringLiteral("不能合并 PDF 文件：%1").arg(why));
}

std::unique_ptr<QPDF> open(const QByteArray &data, int index)
{
    auto document = std::make_unique<QPDF>();
    document->setSuppressWarnings(true);
    // A part comes from our own writer a moment ago: damage in it is a fault, not something
    // to guess around.
    document->setAttemptRecovery(false);
    const std::string name = "part " + std::to_string(index + 1);
    document->processMemoryFile(name.c_str(), data.constData(), size_t(data.size()));
    return document;
}

} // namespace

QByteArray joinPdfDocumentsWithQpdf(const QList<QByteArray> &documents)
{
    if (documents.isEmpty())
        unreadable(QStringLiteral("没有文件"));
    try {
        // The later parts must live until the joined document is written: their objects
        // are copied into it only then.
        std::vector<std::unique_ptr<QPDF>> parts;
        for (int i = 0; i < documents.size(); ++i)
            parts.push_back(open(documents.at(i), i));
        QPDF &joined = *parts.front();
        QPDFPageDocumentHelper pages(joined);
        for (size_t i = 1; i < parts.size(); ++i)
            for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(*parts.at(i)).getAllPages())
                pages.addPage(page, false);
        if (joined.anyWarnings())
            unreadable(QStringLiteral("文件已损坏"));

        QPDFWriter writer(joined);
        writer.setOutputMemory();
        writer.setDecodeLevel(qpdf_dl_none);   // the streams as Qt wrote them, compressed once
        writer.setCompressStreams(false);
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()), qsizetype(out->getSize()));
    } catch (const ReportError &) {
        throw;
    } catch (const std::exception &e) {
        unreadable(QString::fromUtf8(e.what()));
    }
}
