#pragma once

#include <QString>

namespace Bench { struct Size; }

// The groups of bq-bench that live in files of their own.
void benchImport();
void benchPriceChange();   // the import through the window, updating, and 调价标签
void benchExport();
void benchChain();   // needs a server named in BQ_PG_CONNECTION
// A station's link over a slow line to a catalogue on that server.
void benchSlowLine(const QString &server);
// 500 stations following one catalogue on a server reached over TLS with passwords, while an
// editor changes prices, and through two outages of the server.
void benchStations(const QString &server, const QString &tls);
// The goods import into a catalogue on that server, until a station's copy holds the goods.
void benchServerImport(const QString &server);
int chainCopyProbe(const QString &folder, const QString &catalogue, bool plain);   // child process: prints seconds and MiB
void benchCatalogue(bool quick);
void benchTypedCatalogue(const Bench::Size &size, int words, int baselineSamples);
int catalogueProbe(const QString &folder, bool plain);   // child process: prints seconds and MiB
