#pragma once

#include <QByteArray>
#include <QString>

// Passwords as the program keeps them: PBKDF2-SHA256 over a random salt, never the
// password itself. The workgroup file and the user accounts both use it.
namespace PasswordHash {

// What a stored hash may ask for: more would keep a login or the start waiting for minutes.
constexpr int mostIterations = 1000000;
constexpr int iterations = 20000;

QByteArray derive(const QString &password, const QByteArray &salt, int rounds);
bool equalInConstantTime(const QByteArray &a, const QByteArray &b);
QByteArray newSalt();

// An account's stored password ("pbkdf2-sha256$rounds$salt$hash") for `password` with its
// leading and trailing blanks and control characters removed.
QString stored(const QString &password);
// Whether a stored value is such a hash; anything else is a password kept as clear text.
bool isHashed(const QString &storedValue);
// Whether a typed password is the one stored, hashed or as clear text, both trimmed as
// above; letter case counts. Throws EngineError for a hash that cannot be read.
bool matches(const QString &storedValue, const QString &typed);

} // namespace PasswordHash

// Leading and trailing blanks and control characters removed.
QString trimBlanks(const QString &text);
