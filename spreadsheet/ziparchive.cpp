#include "ziparchive.h"

#include "workbookerror.h"

#include <zip.h>

namespace {

// Deflate cannot pack more than 1032 bytes into one; an entry that claims more is damaged.
constexpr qint64 deflateLimit = 1032;

[[noreturn]] void damaged(const QString &why)
{
    throw WorkbookError(QStringLiteral("工作簿文件已损坏，无法读取：%1。").arg(why));
}

} // namespace

ZipEntry::ZipEntry(zip_file *file, QString name, qint64 size) : m_file(file), m_name(std::move(name)), m_size(size)
{
    QIODevice::open(QIODevice::ReadOnly);
}

// Closing an entry read gives the error of its reading again, which readData told already.
ZipEntry::~ZipEntry()
{
    zip_fclose(m_file);
}

qint64 ZipEntry::readData(char *data, qint64 maxSize)
{
    if (!m_failure.isEmpty())
        return -1;
    // One byte more than is left tells an entry longer than it says without unpacking it all.
    const zip_int64_t read = zip_fread(m_file, data, zip_uint64_t(qMin(maxSize, m_size - m_read + 1)));
    if (read < 0) {
        m_failure = QStringLiteral("工作簿文件已损坏，无法读取：“%1”的数据有误（%2）。")
                        .arg(m_name, QString::fromUtf8(zip_file_strerror(m_file)));
        return -1;
    }
    m_read += read;
    if (m_read > m_size) {
        m_failure = QStringLiteral("工作簿文件已损坏，无法读取：“%1”比它标明的大小长。").arg(m_name);
        return -1;
    }
    return read;
}

ZipArchive::ZipArchive(QByteArray bytes) : m_bytes(std::move(bytes))
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
    if (source)
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        damaged(QStringLiteral("不是完整的 zip 文件（%1）").arg(why));
    }
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive()
{
    zip_discard(m_zip);
}

bool ZipArchive::contains(const QString &name) const
{
    return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<ZipEntry> ZipArchive::open(const QString &name)
{
    const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        damaged(QStringLiteral("缺少“%1”").arg(name));
    zip_stat_t stat;
    const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0 || (stat.valid & needed) != needed)
        damaged(QStringLiteral("“%1”的目录项有误").arg(name));
    if (stat.encryption_method != ZIP_EM_NONE)
        throw WorkbookError(QStringLiteral("工作簿文件已加密，无法读取。"));
    if (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE)
        throw WorkbookError(QStringLiteral("工作簿文件用了不支持的压缩方式，无法读取。"));
    const bool absurd = stat.comp_method == ZIP_CM_STORE ? stat.size != stat.comp_size
                                                         : stat.size / deflateLimit > stat.comp_size;
    if (absurd)
        damaged(QStringLiteral("“%1”标明的大小不合理").arg(name));
    if (stat.size > zip_uint64_t(largestUnpacked - m_unpacked))
        throw WorkbookError(QStringLiteral("工作簿文件解压后超过 %1 MB，不是商品资料，不予读取。").arg(largestUnpacked >> 20));
    m_unpacked += qint64(stat.size);
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        damaged(QStringLiteral("打不开“%1”（%2）").arg(name, QString::fromUtf8(zip_strerror(m_zip))));
    return std::unique_ptr<ZipEntry>(new ZipEntry(file, name, qint64(stat.size)));
}

QByteArray ZipArchive::read(const QString &name)
{
    const std::unique_ptr<ZipEntry> entry = open(name);
    // Unpacked straight into its stated size (and a byte more, which tells an entry longer
    // than it says): growing a buffer as it comes would copy a large sheet several times.
    QByteArray data(entry->m_size + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (qint64 read = 0; got < data.size() && (read = entry->read(data.data() + got, data.size() - got)) > 0;)
        got += read;
    if (!entry->failure().isEmpty())
        throw WorkbookError(entry->failure());
    data.truncate(got);
    return data;
}

std::unique_ptr<ZipArchive> ZipArchive::another() const
{
    auto other = std::make_unique<ZipArchive>(m_bytes);
    other->m_unpacked = m_unpacked;
    return other;
}
