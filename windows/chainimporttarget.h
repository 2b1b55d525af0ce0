#pragma once

#include "importrows.h"

class ChainLink;
struct WorkbookImportKind;

// A goods import of a chain's station: the rows, read from the file on the window's
// thread, are written to the server on the link's, in one transaction, and the station's
// copy takes them in before the import ends. The window's thread goes on meanwhile.
class ChainImportTarget : public ImportTarget {
public:
    // `programUser`: whose import the server records.
    ChainImportTarget(ChainLink &link, const WorkbookImportKind &kind, QString programUser)
        : m_link(link), m_kind(kind), m_programUser(std::move(programUser)) {}

    int countKnown(const QVector<ImportRow> &rows) override;
    void write(const QVector<ImportRow> &rows, bool update, ImportOutcome &outcome,
               const std::function<void(int done)> &progress) override;

private:
    ChainLink &m_link;
    const WorkbookImportKind &m_kind;
    const QString m_programUser;
};
