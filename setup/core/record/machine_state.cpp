// The machine's state as the record and the undo compare it, and the INI text they read.
#include "setup/core/record/machine_state.h"
#include "setup/core/record/record_paths.h"

#include "port/file_port.h"
#include "setup/core/plan/plan.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <vector>

// Any value other than STORE_REGISTRY is named "menu".
const char* MachineStoreName(MachineStore store)
{
    return store == STORE_REGISTRY ? "registry" : "menu";
}

bool MachineStoreNamed(const std::string& name, MachineStore* store)
{
    // The names are compared exactly, so case matters; when neither matches, *store is left
    // untouched.
    for (MachineStore s : {STORE_REGISTRY, STORE_MENU})
        if (name == MachineStoreName(s)) {
            *store = s;
            return true;
        }
    return false;
}

bool SameFile(const FileState& a, const FileState& b)
{
    if (a.exists != b.exists)
        return false;
    // Two absent states are equal whatever their other fields hold; attributes are never compared.
    if (!a.exists)
        return true;
    return a.folder == b.folder && a.size == b.size && a.date == b.date &&
           a.checksum == b.checksum;
}

std::string FileChecksum(const void* data, size_t size)
{
    const uint64_t FNV_OFFSET = 14695981039346656037ULL, FNV_PRIME = 1099511628211ULL;
    uint64_t hash = FNV_OFFSET;
    const unsigned char* bytes = (const unsigned char*)data;
    // FNV-1a: each byte is XORed in and then multiplied, wrapping modulo 2^64, so an empty input
    // yields the offset basis itself.
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ bytes[i]) * FNV_PRIME;
    char text[17];
    // Zero padding always gives 16 digits, which with the terminator fill the 17-byte buffer.
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

FileState PortFileState(const std::string& portPath, bool folder,
                        const std::function<bool(std::string* data)>& read)
{
    FileState s;
    s.exists = true;
    s.folder = folder;
    const int attributes = PortGetAttributes(portPath.c_str());
    // A failed attribute query (negative) counts as no attributes, and the directory bit is masked
    // so only the DOS bits remain.
    s.attributes = attributes < 0 ? 0 : attributes & ~PORT_ATTR_DIRECTORY;
    std::string data;
    // Folders are never read. A file whose read fails keeps size -1 and an empty checksum and
    // date.
    if (folder || !read(&data)) {
        s.size = folder ? 0 : -1;
        return s;
    }
    s.size = (int64_t)data.size();
    s.checksum = FileChecksum(data.data(), data.size());
    // The date comes from a separate open; if that open or the time query fails, the date stays ""
    // while size and checksum are kept.
    PortHandle h = PortOpenRead(portPath.c_str());
    uint16_t date = 0, time = 0;
    if (h != PORT_NO_HANDLE && PortGetDosTime(h, &date, &time))
        s.date = PlanDosDateText(date, time);
    if (h != PORT_NO_HANDLE)
        PortClose(h);
    return s;
}

// Where the repeatable line is in the text: its start and end (after its break).
static bool FindIniLine(const std::string& text, const std::string& section,
                        const std::string& key, const std::string& value, size_t* start,
                        size_t* end)
{
    const std::string wanted = key + "=" + value;
    bool inSection = false;
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find('\n', at);
        // The end points past the '\n', so it includes the break; a last line without one ends at
        // the text's size.
        next = next == std::string::npos ? text.size() : next + 1;
        std::string line = text.substr(at, next - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            size_t close = line.find(']');
            // The header must match byte for byte, with case and blanks counted. A header without
            // ']' matches no section, and lines before any header never match.
            inSection = close != std::string::npos && line.substr(1, close - 1) == section;
        } else if (inSection && line == wanted) {
            *start = at;
            *end = next;
            return true;
        }
        at = next;
    }
    return false;
}

bool IniTextHasLine(const std::string& text, const std::string& section, const std::string& key,
                    const std::string& value)
{
    size_t start, end;
    return FindIniLine(text, section, key, value, &start, &end);
}

bool IniTextRemoveLine(std::string* text, const std::string& section, const std::string& key,
                       const std::string& value)
{
    size_t start, end;
    if (!FindIniLine(*text, section, key, value, &start, &end))
        return false;
    // The erase takes the line's break too, so no blank line is left; only the first match goes.
    text->erase(start, end - start);
    return true;
}

namespace {

std::string TrimmedName(const std::string& text)
{
    // Only spaces and tabs are trimmed, so a trailing "\r\n" survives, which is why the header
    // loop below strips it.
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

}  // namespace

bool IniTextBlank(const std::string& text)
{
    // Spaces, tabs, CR, LF and the Ctrl-Z end-of-file mark count as blank; an empty text is blank
    // too.
    return text.find_first_not_of(" \t\r\n\x1a") == std::string::npos;
}

SectionRemoval IniTextRemoveEmptySection(std::string* text, const std::string& section)
{
    // The lines' starts, and where the text ends.
    std::vector<size_t> starts;
    for (size_t at = 0; at < text->size();) {
        starts.push_back(at);
        size_t end = text->find('\n', at);
        at = end == std::string::npos ? text->size() : end + 1;
    }
    // The sentinel lets line n span starts[n] to starts[n+1]; for example, "a\nb" gives {0, 2, 3}.
    starts.push_back(text->size());
    auto line = [&](size_t n) {
        return TrimmedName(text->substr(starts[n], starts[n + 1] - starts[n]));
    };
    const std::string wanted = UpperName(TrimmedName(section));
    for (size_t n = 0; n + 1 < starts.size(); n++) {
        std::string header = line(n);
        while (!header.empty() && (header.back() == '\r' || header.back() == '\n'))
            header.pop_back();
        size_t close = header.find(']');
        if (header.empty() || header[0] != '[' || close == std::string::npos ||
            UpperName(TrimmedName(header.substr(1, close - 1))) != wanted)
            continue;
        size_t end = n + 1;
        // The scan stops at the next header or the text's end. Any other non-blank line leaves the
        // text unchanged.
        for (; end + 1 < starts.size(); end++) {
            std::string next = line(end);
            if (!next.empty() && next[0] == '[')
                break;
            if (!IniTextBlank(next))
                return SECTION_NOT_EMPTY;
        }
        // The erase covers the header and its blank lines, up to the next header. Only the first
        // matching header is ever considered.
        text->erase(starts[n], starts[end] - starts[n]);
        return SECTION_REMOVED;
    }
    return SECTION_ABSENT;
}
