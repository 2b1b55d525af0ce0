#pragma once

#include <QString>

namespace Bench { struct Size; }

// The groups of bq-bench that live in files of their own.
void benchImport();
void benchPriceChange();   // the import through the window, updating, and 调价标签
void benchExport();
void benchPostgres();   // needs a server named in BQ_PG_CONNECTION
// Twenty stations at once on the server's catalogue of `goods`, and on one shared copy of
// the file in `catalogueFolder`.
void benchStations(const QString &serverInfo, const QString &catalogueFolder, int goods);
void benchServerImport(const QString &server);   // the goods import into a catalogue on that server
void benchCatalogue(bool quick);
void benchTypedCatalogue(const Bench::Size &size, int words, int baselineSamples);
int catalogueProbe(const QString &folder, bool plain);   // child process: prints seconds and MiB
