// Feeds arbitrary bytes to the reader of comma-separated values: it must answer with its
// one sheet or with an WorkbookError, and never crash, read outside its memory or hang.
#include "workbookerror.h"
#include "workbookconnection.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        readWorkbook(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), QStringLiteral("s.csv"));
    } catch (const WorkbookError &) {
        // Text in neither encoding, or a quote never closed, is refused.
    }
    return 0;
}
