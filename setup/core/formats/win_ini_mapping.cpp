/*
 * Maps a WIN.INI section name to the registry key that holds its settings, through a fixed table
 * of seven upper-case section names. The lookup trims blanks and tabs, upper-cases the name and
 * compares it exactly, returning "" for any other section.
 */
#include "setup/core/formats/win_ini_mapping.h"

#include <cctype>

namespace {

struct MappedSection {
    const char* section;  // upper case
    const char* key;
};
const MappedSection WinIniMapping[] = {
    {"WINDOWS", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"},
    {"EXTENSIONS",
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Extensions"},
    {"INTL", "HKEY_CURRENT_USER\\Control Panel\\International"},
    {"DESKTOP", "HKEY_CURRENT_USER\\Control Panel\\Desktop"},
    {"DEVICES", "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices"},
    {"PRINTERPORTS",
     "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts"},
    {"SOUNDS", "HKEY_CURRENT_USER\\Control Panel\\Sounds"},
};

}  // namespace

std::string WinIniSectionKey(const std::string& section)
{
    // An empty or all-blank section gives b == npos and the name "", which matches no entry; "
    // intl " becomes "INTL".
    size_t b = section.find_first_not_of(" \t"), e = section.find_last_not_of(" \t");
    std::string name = b == std::string::npos ? "" : section.substr(b, e - b + 1);
    for (char& c : name)
        c = (char)std::toupper((unsigned char)c);
    for (const MappedSection& m : WinIniMapping)
        if (name == m.section)
            return m.key;
    return "";
}
