// The file formats a host installation writes as Wine would: INI text as its profile
// functions rewrite it, shell links as its Program Manager server makes them, and the
// Program Manager commands read back from the plan.
#include <cctype>
#include <cstring>

#include "port/cp1252.h"
#include "tools/setuppack/host_install.h"
#include "setup/core/record/install_record.h"

namespace {

// Counted as whitespace by IsProfileSpace, so an end-of-file mark left at the end of an INI line
// is trimmed away along with the blanks.
constexpr char EOF_MARK = 0x1A;

bool IsProfileSpace(char c) { return std::isspace((unsigned char)c) || c == EOF_MARK; }

// Strips whitespace and end marks from both ends. A line made only of them becomes empty, and
// ParseProfile then drops it.
std::string Trim(const std::string& text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsProfileSpace(text[b]))
        b++;
    while (e > b && IsProfileSpace(text[e - 1]))
        e--;
    return text.substr(b, e - b);
}

// One line of a section. It is a key=value pair when hasValue is set; otherwise it is a line
// without '=', kept whole in name so that a rewrite writes it back.
struct ProfileKey {
    std::string name, value;
    bool hasValue = false;
};
struct ProfileSection {
    std::string name;  // "" for the lines before the first section
    std::vector<ProfileKey> keys;
};

// The text as the profile functions hold it: lines trimmed, blank lines gone.
std::vector<ProfileSection> ParseProfile(const std::string& text)
{
    // Index 0 is the unnamed section that collects the lines before any header, so sections.back()
    // always exists for the key lines that follow.
    std::vector<ProfileSection> sections(1);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(text.substr(at, end - at));
        // For the last line, end is text.size(), so at moves one past the size and the loop ends.
        at = end + 1;
        if (line.empty())
            continue;
        size_t close = line.rfind(']');
        // A header needs '[' first and a ']' anywhere after it, and text after the last ']' is
        // dropped. "[Boot] x" names Boot, while "[Boot" without ']' falls through and becomes a
        // line without a value.
        if (line[0] == '[' && close != std::string::npos) {
            sections.push_back({line.substr(1, close - 1), {}});
            continue;
        }
        ProfileKey key;
        // The line splits on the first '=' and both halves are trimmed, so "a = b=c" gives key "a"
        // and value "b=c".
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            key.name = Trim(line.substr(0, eq));
            key.value = Trim(line.substr(eq + 1));
            key.hasValue = true;
        } else {
            key.name = line;
        }
        std::vector<ProfileKey>& keys = sections.back().keys;
        // A line with an empty key name, such as "=x", is dropped only when the key kept before it
        // also has an empty name. A run of such lines keeps just its first.
        if (!key.name.empty() || keys.empty() || !keys.back().name.empty())
            keys.push_back(key);
    }
    return sections;
}

// Rebuilds the text with CR LF endings. The unnamed first section writes no header, and each key
// prints as name=value or as its bare name. Blank lines were never kept, so none come back.
std::string SaveProfile(const std::vector<ProfileSection>& sections)
{
    std::string out;
    for (const ProfileSection& s : sections) {
        if (!s.name.empty())
            out += "[" + s.name + "]\r\n";
        for (const ProfileKey& k : s.keys)
            out += k.name + (k.hasValue ? "=" + k.value : "") + "\r\n";
    }
    return out;
}

// Appends a counted UTF-16LE string: a 16-bit little-endian count of code units, then the units.
// The text goes from 1252 to UTF-8 and is decoded back to code points. Three buffer bytes per
// character plus a terminator suffice, since each 1252 character takes at most three UTF-8 bytes.
void AppendUtf16(std::string* out, const std::string& ansi)
{
    std::string utf8(ansi.size() * 3 + 1, '\0');
    Utf8FromCp1252(ansi.c_str(), &utf8[0], utf8.size(), 0);
    utf8.resize(std::strlen(utf8.c_str()));
    std::u16string units;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        char32_t cp = c;
        // The lead byte says how many continuation bytes follow, and the mask keeps its payload
        // bits. Worked: 0xE2 gives more = 2 and mask 0x0F, keeping 2. The bytes 0x82 and 0xAC then
        // add six bits each, giving 0x20AC.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more)
            cp = c & (0x3F >> more);
        // The i + k bound stops at a sequence cut short at the end of the text instead of reading
        // past it.
        for (int k = 1; k <= more && i + k < utf8.size(); k++)
            cp = (cp << 6) | ((unsigned char)utf8[i + k] & 0x3F);
        i += 1 + more;
        units.push_back((char16_t)cp);  // code page 1252 stays in the basic plane
    }
    uint16_t count = (uint16_t)units.size();
    out->push_back((char)(count & 0xFF));
    out->push_back((char)(count >> 8));
    for (char16_t u : units) {
        out->push_back((char)(u & 0xFF));
        out->push_back((char)(u >> 8));
    }
}

// Appends v as four bytes, least significant first: 0x4C becomes 4C 00 00 00.
void Put32(std::string* out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back((char)((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Three bytes per character plus a terminator hold any conversion. strlen then cuts the NUL-filled
// tail.
std::string Utf8Text(const std::string& text)
{
    std::string out(text.size() * 3 + 1, '\0');
    Utf8FromCp1252(text.c_str(), &out[0], out.size(), 0);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Copies the text and upper-cases each byte with Cp1252Upper. The result serves as the case-blind
// key for comparing section, key and registry names.
std::string FoldedText(std::string text)
{
    for (char& c : text)
        c = (char)Cp1252Upper((unsigned char)c);
    return text;
}

// Parses the whole text, edits the parsed sections and serializes them again, so any rewrite also
// normalizes untouched sections. Returns true when the text was rewritten and false when it is
// left as it was.
bool ProfileWriteText(std::string* text, const std::string& section, const std::string& key,
                      const std::string& value, bool deletes)
{
    std::vector<ProfileSection> sections = ParseProfile(*text);
    std::string wantedSection = FoldedText(Trim(section)), wantedKey = FoldedText(Trim(key));
    ProfileSection* found = nullptr;
    size_t index = 0;
    // The search starts at 1 so the unnamed leading section never matches. When a name repeats,
    // the first case-blind match wins.
    for (size_t i = 1; i < sections.size() && !found; i++)
        if (FoldedText(sections[i].name) == wantedSection) {
            found = &sections[i];
            index = i;
        }
    if (deletes) {
        if (!found)
            return false;
        // An empty key deletes the whole found section together with its keys.
        if (key.empty()) {
            sections.erase(sections.begin() + (long)index);
        } else {
            std::vector<ProfileKey>& keys = found->keys;
            size_t k = 0;
            // Only the first matching key is removed. A missing key returns false and leaves the
            // text alone.
            while (k < keys.size() && FoldedText(keys[k].name) != wantedKey)
                k++;
            if (k == keys.size())
                return false;
            keys.erase(keys.begin() + (long)k);
        }
        *text = SaveProfile(sections);
        return true;
    }
    std::string stored = Trim(value);
    if (!found) {
        // A new section goes at the end of the file under the trimmed name, with its case kept as
        // given.
        sections.push_back({Trim(section), {}});
        found = &sections.back();
    }
    ProfileKey* entry = nullptr;
    for (ProfileKey& k : found->keys)
        if (!entry && FoldedText(k.name) == wantedKey)
            entry = &k;
    // An identical value (exact compare, case counted) needs no rewrite. A key line without '='
    // but with that name is not identical, so it gets the value.
    if (entry && entry->hasValue && entry->value == stored)
        return false;
    if (!entry) {
        // A new key is appended as the last line of its section.
        found->keys.push_back({Trim(key), "", false});
        entry = &found->keys.back();
    }
    entry->value = stored;
    entry->hasValue = true;
    *text = SaveProfile(sections);
    return true;
}

// Writes the 0x4C-byte header, then a LinkInfo giving the target as a local path on a fixed
// volume. The UTF-16 strings follow in the order working directory, arguments, icon location, each
// written and flagged only when it is non-empty.
std::string ShellLinkBytes(const std::string& target, const std::string& arguments,
                           const std::string& workingDirectory, const std::string& iconFile,
                           int iconIndex)
{
    enum : uint32_t {
        HAS_LINK_INFO = 0x02,
        HAS_WORKING_DIR = 0x10,
        HAS_ARGUMENTS = 0x20,
        HAS_ICON_LOCATION = 0x40,
        IS_UNICODE = 0x80,
    };
    constexpr uint32_t HEADER_SIZE = 0x4C, LINK_INFO_HEADER_SIZE = 0x1C, VOLUME_ID_SIZE = 0x11;
    constexpr uint32_t VOLUME_LABEL_OFFSET = 0x10, DRIVE_FIXED = 3, LOCAL_PATH = 1;
    constexpr uint32_t ATTRIBUTE_ARCHIVE = 0x20, SHOW_NORMAL = 1;
    static const uint8_t kShellLinkClass[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    // LinkInfo and Unicode are always flagged. The target appears only in LinkInfo, as a code page
    // 1252 path.
    uint32_t flags = HAS_LINK_INFO | IS_UNICODE;
    if (!workingDirectory.empty())
        flags |= HAS_WORKING_DIR;
    if (!arguments.empty())
        flags |= HAS_ARGUMENTS;
    if (!iconFile.empty())
        flags |= HAS_ICON_LOCATION;

    std::string out;
    Put32(&out, HEADER_SIZE);
    out.append((const char*)kShellLinkClass, sizeof kShellLinkClass);
    Put32(&out, flags);
    Put32(&out, ATTRIBUTE_ARCHIVE);
    out.append(24, '\0');  // creation, access and write times
    Put32(&out, 0);        // file size
    // The icon index is stored as its 32-bit pattern, so -1 becomes FF FF FF FF.
    Put32(&out, (uint32_t)iconIndex);
    Put32(&out, SHOW_NORMAL);
    out.append(2 + 2 + 4 + 4, '\0');  // hot key, reserved

    // LinkInfo: a volume and the local path.
    uint32_t pathOffset = LINK_INFO_HEADER_SIZE + VOLUME_ID_SIZE;
    // The path starts after the 0x1C header and the 0x11 volume ID. Worked: target C:\A.EXE (8
    // bytes) puts the path at 0x2D and the suffix at 0x36. The LinkInfo size written next is 0x37,
    // which counts the suffix's terminator.
    uint32_t suffixOffset = pathOffset + (uint32_t)target.size() + 1;
    Put32(&out, suffixOffset + 1);
    Put32(&out, LINK_INFO_HEADER_SIZE);
    Put32(&out, LOCAL_PATH);
    Put32(&out, LINK_INFO_HEADER_SIZE);
    Put32(&out, pathOffset);
    Put32(&out, 0);  // no network location
    Put32(&out, suffixOffset);
    // The volume ID holds its size, drive type, serial and label offset, followed by the one-byte
    // empty label at offset 0x10.
    Put32(&out, VOLUME_ID_SIZE);
    Put32(&out, DRIVE_FIXED);
    Put32(&out, 0);  // serial number
    Put32(&out, VOLUME_LABEL_OFFSET);
    out.push_back('\0');  // empty label
    out += target;
    out.push_back('\0');
    out.push_back('\0');  // empty suffix

    if (flags & HAS_WORKING_DIR)
        AppendUtf16(&out, workingDirectory);
    if (flags & HAS_ARGUMENTS)
        AppendUtf16(&out, arguments);
    if (flags & HAS_ICON_LOCATION)
        AppendUtf16(&out, iconFile);
    Put32(&out, 0);  // no extra data
    return out;
}

bool ParseProgmanCommand(const std::string& command, std::string* name,
                         std::vector<std::string>* parameters)
{
    // Only forwards to ProgmanCommandParts, which does the parsing.
    return ProgmanCommandParts(command, name, parameters);
}
