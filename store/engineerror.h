#pragma once

#include "programerror.h"

// An error of the database engine (or of anything that stands in for it). When SQLite
// reported it, its extended result code comes with it, so that code can tell a busy file
// from a full disk without reading the operator's text.
class EngineError : public ProgramError {
public:
    explicit EngineError(const QString &text, int sqliteCode = 0) : ProgramError(text), m_sqliteCode(sqliteCode) {}
    int sqliteCode() const { return m_sqliteCode; }   // 0 when SQLite did not report it

private:
    int m_sqliteCode;
};
