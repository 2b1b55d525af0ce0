// Feeds arbitrary text to the connection-string parser and asks it for the keys the
// program reads: it must answer with values (empty when absent), and never crash, read
// outside its memory or hang.
#include "connectionstring.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const ConnectionString settings =
        ConnectionString::parse(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    for (const char *key : {"Provider", "Data Source", "User ID", "Password", "Jet OLEDB:System database",
                            "Persist Security Info", "Mode", "Extended Properties"})
        settings.value(QString::fromLatin1(key));
    return 0;
}
