/*
 * Converts registry data between the registry's type number and raw bytes and the text form the
 * installation record keeps. RegistryDataFromBytes renders the bytes as a type word and a text.
 * RegistryDataToBytes parses that text back, using TypeNumber to read the N of "hex(N)" and
 * "str(N)" and Bytes to read comma-separated byte pairs. RegistryDataWellFormed runs that parse
 * and throws its results away.
 */
#include "setup/core/formats/registry_data.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char DWORD_WORD[] = "dword";
constexpr char BINARY_WORD[] = "hex";
constexpr char TYPED_BYTES[] = "hex(";  // hex(N): bytes of type N
constexpr char TYPED_TEXT[] = "str(";   // str(N): a string of type N
constexpr char EXPANDABLE_WORD[] = "str(2)";
constexpr size_t DWORD_DIGITS = 8;
constexpr int HEX = 16;
constexpr size_t TYPE_WORD_SIZE = 32;  // "hex(ffffffff)" and its NUL, with room

// The N of "hex(N)" or "str(N)" after its start: false when the word is not so.
bool TypeNumber(const std::string& type, const char* start, uint32_t* number)
{
    const std::string s = start;
    // Needs the prefix, at least one character and a closing parenthesis, so "hex()" fails the
    // length test and "hex(1" fails the last-character test.
    if (type.size() < s.size() + 2 || type.compare(0, s.size(), s) != 0 || type.back() != ')')
        return false;
    const std::string digits = type.substr(s.size(), type.size() - s.size() - 1);
    for (char c : digits)
        if (!std::isxdigit((unsigned char)c))
            return false;
    *number = (uint32_t)std::strtoul(digits.c_str(), nullptr, HEX);
    // More than eight digits cannot be a 32-bit number and are refused, although number has
    // already been written.
    return digits.size() <= DWORD_DIGITS;
}

// "01,ff,..." as bytes; false for other texts.
bool Bytes(const std::string& text, std::string* bytes)
{
    bytes->clear();
    if (!text.empty() && text.back() == ',')
        return false;
    // Each byte takes three characters, two digits and a comma; "01,ff" reads 01 at 0 and ff at 3
    // and ends at the text's end. An empty text gives no bytes and succeeds; "1,ff" fails because
    // ',' is not a digit.
    for (size_t at = 0; at < text.size(); at += 3) {
        if (at + 2 > text.size() || !std::isxdigit((unsigned char)text[at]) ||
            !std::isxdigit((unsigned char)text[at + 1]) ||
            (at + 2 < text.size() && text[at + 2] != ','))
            return false;
        *bytes += (char)std::strtoul(text.substr(at, 2).c_str(), nullptr, HEX);
    }
    return true;
}

}  // namespace

bool RegistryDataWellFormed(const std::string& type, const std::string& value)
{
    uint32_t registryType;
    std::string bytes;
    return RegistryDataToBytes(type, value, &registryType, &bytes);
}

void RegistryDataFromBytes(uint32_t registryType, const std::string& bytes, std::string* type,
                           std::string* value)
{
    char word[TYPE_WORD_SIZE];
    // The text stops at the first NUL, so the stored terminator and anything after it are dropped.
    if (registryType == REGISTRY_TYPE_STRING || registryType == REGISTRY_TYPE_EXPANDABLE) {
        *type = registryType == REGISTRY_TYPE_STRING ? "" : EXPANDABLE_WORD;
        *value = bytes.substr(0, bytes.find('\0'));
        return;
    }
    // Little-endian: bytes 78 56 34 12 give "12345678". DWORD data of any other length falls
    // through and is written as "hex(4)".
    if (registryType == REGISTRY_TYPE_DWORD && bytes.size() == 4) {
        const auto b = [&](int i) { return (uint32_t)(unsigned char)bytes[i]; };
        std::snprintf(word, sizeof word, "%08x", b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
        *type = DWORD_WORD;
        *value = word;
        return;
    }
    if (registryType == REGISTRY_TYPE_BINARY) {
        *type = BINARY_WORD;
    } else {
        // Any type other than binary keeps its number in lowercase hexadecimal, so type 7 gives
        // "hex(7)".
        std::snprintf(word, sizeof word, "%s%x)", TYPED_BYTES, (unsigned)registryType);
        *type = word;
    }
    value->clear();
    for (size_t i = 0; i < bytes.size(); i++) {
        // Two lowercase digits per byte, with a comma before every byte but the first.
        std::snprintf(word, sizeof word, i ? ",%02x" : "%02x", (unsigned)(unsigned char)bytes[i]);
        *value += word;
    }
}

bool RegistryDataToBytes(const std::string& type, const std::string& value,
                         uint32_t* registryType, std::string* bytes)
{
    // An empty type or any "str(N)" is a string: its text plus a NUL, with type 1 or N.
    if (type.empty() || TypeNumber(type, TYPED_TEXT, registryType)) {
        if (type.empty())
            *registryType = REGISTRY_TYPE_STRING;
        *bytes = value + '\0';
        return true;
    }
    if (type == DWORD_WORD) {
        // Exactly eight hexadecimal digits, so "0000002a" is accepted and "2a" is not.
        if (value.size() != DWORD_DIGITS ||
            value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const uint32_t n = (uint32_t)std::strtoul(value.c_str(), nullptr, HEX);
        *registryType = REGISTRY_TYPE_DWORD;
        *bytes = {(char)(n & 0xFF), (char)(n >> 8 & 0xFF), (char)(n >> 16 & 0xFF),
                  (char)(n >> 24 & 0xFF)};
        return true;
    }
    if (type == BINARY_WORD)
        *registryType = REGISTRY_TYPE_BINARY;
    else if (!TypeNumber(type, TYPED_BYTES, registryType))
        return false;
    return Bytes(value, bytes);
}
