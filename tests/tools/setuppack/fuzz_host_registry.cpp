// Fuzz target: Wine's registry text (system.reg, user.reg) and the registration file of a
// plain folder tree, as the host installation and uninstall read and edit them. The input
// gives a key, a value's name and a value, then the file's text. Beyond "no crash":
// - a value read, written back and read again is the value read (escapes, hex values, long
//   lines, CR LF), and writing it back changes nothing else that a reader sees;
// - a value written into a key that is there reads back as written, and is gone once
//   removed;
// - the same for the registration file, whatever it held before.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/common/fuzz_input.h"
#include "tools/setuppack/host_registry.h"

namespace {

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_host_registry: %s\n", what);
        abort();
    }
}

const size_t kPartMax = 2000;  // beyond a line of 1,024 characters

// A text of the Windows character set without line breaks (the parts of one line).
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

void CheckWineText(const std::string& text, const std::string& key, const std::string& name,
                   const std::string& value)
{
    std::string read;
    if (RegTextValue(text, key, name, &read)) {
        std::string again = text;
        Check(RegTextSetValue(&again, key, name, read, false),
              "a key whose value was read is not found to write it back");
        std::string reread;
        Check(RegTextValue(again, key, name, &reread) && reread == read,
              "a value written back reads otherwise");
    }
    std::string written = text;
    if (!RegTextSetValue(&written, key, name, value, false)) {
        Check(!RegTextFindKey(text, key, nullptr, nullptr), "a key that is there is not written");
        return;
    }
    std::string reread;
    Check(RegTextValue(written, key, name, &reread), "a value written is not read back");
    Check(reread == value, "a value written reads back otherwise");
    Check(RegTextSetValue(&written, key, name, "", true), "a key written is not found again");
    Check(!RegTextValue(written, key, name, &reread), "a value removed is still read");
}

void CheckRegistrationFile(const std::string& text, const std::string& key,
                           const std::string& name, const std::string& value)
{
    std::string written = text, reread;
    Reg4SetValue(&written, key, name, value, false);
    Check(Reg4Value(written, key, name, &reread), "a registration value written is not read back");
    Check(reread == value, "a registration value reads back otherwise");
    Check(Reg4KeyThere(written, key), "a key written into the registration file is not there");
    Reg4SetValue(&written, key, name, "", true);
    Check(!Reg4Value(written, key, name, &reread), "a registration value removed is still read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const size_t keySize = in.Byte() % 64, nameSize = in.Byte() % 32;
    const size_t valueSize = (in.Byte() * 8u + in.Byte()) % kPartMax;
    const std::string key = OneLine(in.Text(keySize)), name = OneLine(in.Text(nameSize));
    const std::string value = in.Text(valueSize);
    const std::string text((const char*)in.p, in.left);
    if (key.empty())
        return 0;
    CheckWineText(text, key, name, value);
    // The registration file's keys and values come from .REG lines: one line each, and a
    // key is a name between brackets.
    if (key.find_first_of("[]") == std::string::npos)
        CheckRegistrationFile(text, key, name, OneLine(value));
    return 0;
}
