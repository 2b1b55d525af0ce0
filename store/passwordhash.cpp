/*
 * Turns passwords into stored PBKDF2-SHA256 strings and checks typed passwords against them, and
 * it also accepts values kept as clear text. stored() draws a fresh salt, trims the password and
 * writes the prefix, rounds, salt and hash, the last two in Base64. matches() parses that form
 * back, throws on a damaged value, and compares the derived key with the stored one without
 * stopping at the first difference.
 */
#include "passwordhash.h"

#include "engineerror.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {

const QString prefix = QStringLiteral("pbkdf2-sha256$");
// This is the derived key's length in bytes, and matches() requires a stored hash of exactly this
// length.
const int hashLength = 32;

} // namespace

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every code unit up to U+0020 counts as blank, so NUL, control characters and space are
    // trimmed, while a non-breaking space (U+00A0) is kept.
    while (begin < end && text.at(begin).unicode() <= ' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace PasswordHash {

QByteArray derive(const QString &password, const QByteArray &salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, hashLength);
}

bool equalInConstantTime(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are ORed together without an early exit, so the loop's time depends only on the
    // length.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray newSalt()
{
    // There are 16 bytes, left uninitialised because generate() overwrites all of them.
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

QString stored(const QString &password)
{
    const QByteArray salt = newSalt();
    // For example, "pbkdf2-sha256$20000$" is followed by 24 Base64 characters of salt, then "$"
    // and 44 characters of hash.
    return prefix + QStringLiteral("%1$%2$%3")
                        .arg(iterations)
                        .arg(QString::fromLatin1(salt.toBase64()),
                             QString::fromLatin1(derive(trimBlanks(password), salt, iterations).toBase64()));
}

bool isHashed(const QString &storedValue)
{
    return storedValue.startsWith(prefix);
}

bool matches(const QString &storedValue, const QString &typed)
{
    // A clear-text value is compared after the same trimming on both sides, and letter case
    // counts.
    if (!isHashed(storedValue))
        return trimBlanks(storedValue) == trimBlanks(typed);
    const QStringList parts = storedValue.mid(prefix.size()).split(QLatin1Char('$'));
    bool number = false;
    // QStringList::value() gives an empty string for a missing part, so a short value parses
    // harmlessly and is rejected by the check below.
    const int rounds = parts.value(0).toInt(&number);
    const QByteArray salt = QByteArray::fromBase64(parts.value(1).toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts.value(2).toLatin1());
    if (parts.size() != 3 || !number || rounds < 1 || rounds > mostIterations || salt.isEmpty() || hash.size() != hashLength)
        throw EngineError(QStringLiteral("保存的密码已损坏，请管理员重新设置这个用户的密码"));
    // The stored round count is used, not the current iterations, so hashes made with other counts
    // still match.
    return equalInConstantTime(derive(trimBlanks(typed), salt, rounds), hash);
}

} // namespace PasswordHash
