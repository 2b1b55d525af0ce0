#pragma once

#include <QString>

struct ChainStatus;

// 全部删除 on a chain's station empties the catalogue every shop's labels come from: only
// the catalogue's owner may (editors delete goods one at a time, or change them by import),
// and only after typing in how many goods there are; the server can bring them back
// (bq-makedb --restore-deleted).
namespace ChainDeleteAll {

// Why this station may not empty the catalogue; empty when it may.
QString refusal(const ChainStatus &status);
// What the operator is asked to type the number of goods into.
QString question(qint64 goods);
// Whether `typed` is that number (digits, thousands separated or not).
bool confirmed(const QString &typed, qint64 goods);
// What the operator is told when it is not.
QString notConfirmed(qint64 goods);

} // namespace ChainDeleteAll
