// Feeds arbitrary text to the connection-string parser and asks it for the keys the
// program reads: it must answer with values (empty when absent) or an EngineError, and
// never crash, read outside its memory or hang.
#include "connectionstring.h"
#include "engineerror.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const ConnectionString settings =
            ConnectionString::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
        for (const char *key : {"Provider", "Data Source", "User ID", "Password", "Jet OLEDB:System database",
                                "Persist Security Info", "Mode", "Extended Properties"})
            settings.value(QString::fromLatin1(key));
    } catch (const EngineError &) {
        // A string that is not key=value pairs is refused; that is the expected answer.
    }
    return 0;
}
