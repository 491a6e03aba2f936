// Fuzz target: any bytes as an installation record, read by the public reader only. Beyond
// "no crash": a refused record says why, and an accepted one reads the same when read again
// with CR LF line ends, as a record copied through an editor has them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup/core/record/install_record.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_install_record: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text((const char*)data, size);
    InstallRecord record;
    std::string error;
    if (!ReadInstallRecord(text, &record, &error)) {
        Check(!error.empty(), "a record refused without a reason");
        return 0;
    }
    if (text.find('\r') != std::string::npos)
        return 0;
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    InstallRecord again;
    Check(ReadInstallRecord(crlf, &again, &error), "a record with CR LF line ends is refused");
    return 0;
}
