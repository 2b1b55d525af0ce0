#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

struct zip;
struct zip_file;

// One entry of a zip archive, unpacked while it is read. Once it failed it reads nothing
// more, and failure() says why.
class ZipEntry : public QIODevice {
public:
    ~ZipEntry() override;

    QString failure() const { return m_failure; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    friend class ZipArchive;
    ZipEntry(zip_file *file, QString name, qint64 size);

    zip_file *m_file;
    QString m_name;
    qint64 m_size;         // as the archive states it
    qint64 m_read = 0;
    QString m_failure;
};

// The entries of a zip archive held in memory, read through libzip. A damaged archive,
// an encrypted one, and entries that would unpack to absurd sizes or to more than any
// workbook holds are refused with an WorkbookError whose text says why.
class ZipArchive {
public:
    // The entries read from one archive may unpack to this much together.
    static constexpr qint64 largestUnpacked = qint64(1) << 30;

    explicit ZipArchive(QByteArray bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // Entries are found by name without regard to letter case, as the parts of a package are.
    bool contains(const QString &name) const;
    // Throws when there is none. The entry must not outlive the archive.
    std::unique_ptr<ZipEntry> open(const QString &name);
    QByteArray read(const QString &name);   // the whole entry, unpacked; throws as open() and as the entry fails

    // Another handle on the same bytes, for reading on another thread: one handle may not
    // serve two at once. It may unpack what this one has left of the limit.
    std::unique_ptr<ZipArchive> another() const;

private:
    QByteArray m_bytes;
    zip *m_zip = nullptr;
    qint64 m_unpacked = 0;   // stated sizes of the entries opened so far
};
