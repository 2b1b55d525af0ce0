// Feeds arbitrary bytes to the workbook reader: it must answer with sheets or with an
// WorkbookError, and never read outside the bytes, crash or hang.
#include "workbookerror.h"
#include "workbookconnection.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        readWorkbook(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const WorkbookError &) {
        // A file that is no workbook is refused; that is the expected answer.
    }
    return 0;
}
