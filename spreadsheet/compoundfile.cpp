/*
 * Reads an OLE compound file held in memory. The header gives the sector size and where the tables
 * start. The allocation table is gathered from the header's list and its extension chain, and the
 * directory and mini table are read by following chains through it. A stream is found by name in
 * the directory and read as sectors of the file, or, when small, as 64-byte pieces of the mini
 * stream. Each sector number is checked against the bytes before it is read.
 */
#include "compoundfile.h"

#include "workbookerror.h"

#include <QVector>
#include <QtEndian>

namespace {

constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 freeSector = 0xFFFFFFFF;

[[noreturn]] void damaged()
{
    throw WorkbookError(QStringLiteral("工作簿文件已损坏，无法读取。"));
}

class CompoundFile {
public:
    explicit CompoundFile(const QByteArray &file) : m_file(file)
    {
        static const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (file.size() < 512 || !file.startsWith(QByteArray::fromRawData(signature, 8)))
            throw WorkbookError(QStringLiteral("外部表不是预期的格式。"));
        // Sectors are 512 or 4096 bytes and mini sectors 64; any other shift is refused before a
        // sector offset is computed from it.
        const quint16 sectorShift = u16(30), miniShift = u16(32);
        if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
            damaged();
        m_sectorSize = 1 << sectorShift;
        m_miniCutoff = u32(56);
        readFat();
        m_directory = chain(m_fat, u32(48), m_sectorSize, [this](quint32 s) { return sector(s); });
        m_miniFat = toEntries(chain(m_fat, u32(60), m_sectorSize, [this](quint32 s) { return sector(s); }));
    }

    std::optional<QByteArray> stream(const QString &name) const
    {
        // Each directory entry takes 128 bytes; the first is the root, whose chain holds the mini
        // stream.
        if (m_directory.size() < 128)
            damaged();
        const char *root = m_directory.constData();
        for (qsizetype offset = 0; offset + 128 <= m_directory.size(); offset += 128) {
            const char *entry = m_directory.constData() + offset;
            const quint16 nameBytes = qFromLittleEndian<quint16>(entry + 64);
            // Only stream entries (type 2) count. The name length is in bytes and includes the
            // closing null, so a 10-byte "Book" gives 4 characters.
            if (entry[66] != 2 || nameBytes < 2 || nameBytes > 64)
                continue;
            const QString entryName = QString::fromUtf16(reinterpret_cast<const char16_t *>(entry), nameBytes / 2 - 1);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = qFromLittleEndian<quint32>(entry + 116);
            const quint32 size = qFromLittleEndian<quint32>(entry + 120);
            QByteArray data;
            // A stream under the cutoff lies in the mini stream, read from the root entry's start
            // sector, and is chained through the mini table in 64-byte units.
            if (size < m_miniCutoff) {
                const QByteArray miniStream = chain(m_fat, qFromLittleEndian<quint32>(root + 116), m_sectorSize,
                                                    [this](quint32 s) { return sector(s); });
                data = chain(m_miniFat, start, 64, [&miniStream](quint32 s) {
                    if (qsizetype(s) * 64 + 64 > miniStream.size())
                        damaged();
                    return miniStream.mid(qsizetype(s) * 64, 64);
                });
            } else {
                data = chain(m_fat, start, m_sectorSize, [this](quint32 s) { return sector(s); });
            }
            // Chains give whole sectors, so a 1000-byte stream in 512-byte sectors comes as 1024
            // bytes and is cut back; fewer bytes than declared is damage.
            if (data.size() < qsizetype(size))
                damaged();
            data.truncate(size);
            return data;
        }
        return std::nullopt;
    }

private:
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_file.constData() + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_file.constData() + at); }

    // The header takes the first sector's place, so sector n starts at (n + 1) times the sector
    // size.
    qsizetype sectorCount() const { return m_file.size() / m_sectorSize - 1; }

    QByteArray sector(quint32 number) const
    {
        if (qsizetype(number) >= sectorCount())
            damaged();
        return m_file.mid((qsizetype(number) + 1) * m_sectorSize, m_sectorSize);
    }

    static QVector<quint32> toEntries(const QByteArray &bytes)
    {
        QVector<quint32> entries(bytes.size() / 4);
        for (qsizetype i = 0; i < entries.size(); ++i)
            entries[i] = qFromLittleEndian<quint32>(bytes.constData() + i * 4);
        return entries;
    }

    // The sector allocation table, from the sector list in the header and its extension.
    void readFat()
    {
        QVector<quint32> fatSectors;
        for (int i = 0; i < 109; ++i)
            fatSectors << u32(76 + i * 4);
        quint32 next = u32(68);
        // Each extension sector lists more table sectors and ends with the number of the next one;
        // more hops than there are sectors means a loop.
        for (qsizetype hops = 0; next != endOfChain && next != freeSector; ++hops) {
            if (hops > sectorCount())
                damaged();
            const QVector<quint32> entries = toEntries(sector(next));
            fatSectors << entries.mid(0, entries.size() - 1);
            next = entries.last();
        }
        // Only the declared number of listed sectors are read; the rest of the header's 109 slots
        // are not read.
        const quint32 declared = u32(44);
        if (declared > quint32(sectorCount()))
            damaged();
        for (quint32 i = 0; i < declared && i < quint32(fatSectors.size()); ++i)
            m_fat << toEntries(sector(fatSectors.at(i)));
    }

    // The sectors of a chain in order. A chain that loops or leaves the table is damage.
    template<typename Read>
    static QByteArray chain(const QVector<quint32> &table, quint32 start, int unit, Read read)
    {
        QByteArray data;
        for (quint32 s = start; s != endOfChain; s = table.at(s)) {
            // The index is checked before table.at uses it. A chain longer than the table has
            // entries must revisit a sector, so both cases end as damage, not an endless loop.
            if (s >= quint32(table.size()) || data.size() / unit >= table.size())
                damaged();
            data += read(s);
        }
        return data;
    }

    const QByteArray &m_file;
    int m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    QVector<quint32> m_fat;
    QVector<quint32> m_miniFat;
    QByteArray m_directory;
};

} // namespace

std::optional<QByteArray> compoundFileStream(const QByteArray &file, const QString &name)
{
    return CompoundFile(file).stream(name);
}
