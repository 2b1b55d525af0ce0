#pragma once

#include <QString>
#include <stdexcept>

// An error the program tells the operator about: its text is what the error report shows.
// The database engine's and the report engine's errors are kinds of it.
class ProgramError : public std::runtime_error {
public:
    explicit ProgramError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};
