// setuppack identify: says of each file what it is, from its first bytes and its name: a
// one-file installer (its product, version, languages and payload), a payload on its own,
// a Morvath archive (the first volume of a set) or a later volume of one, or not ours.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/payload.h"
#include "setup/core/formats/script.h"
#include "tools/common/inputs.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/setuppack/setuppack.h"

namespace fs = std::filesystem;

namespace {

// Only the first two bytes are compared with this signature; bytes 4 and 5 of the six read hold
// the member count.
constexpr char ARCHIVE_SIGNATURE[] = "ZT";  // the first bytes of a set's first volume
constexpr size_t ARCHIVE_HEAD = 6;          // signature, version, member count
constexpr size_t VALUE_SIZE = 256;

// One file's findings, which Described turns into a line of text and Record turns into a JSON
// line; kind starts as "not-ours" and stays so when no test in Identify matches.
struct Identity {
    const char* kind = "not-ours";
    uint64_t bytes = 0;
    unsigned members = 0;
    std::string product, version, languages;  // an installer's or a payload's script
    uint64_t payloadBytes = 0;                // the members as stored
    uint64_t missing = 0;                     // bytes of member data past the file's end
    std::string set;                          // a later volume's first volume
    unsigned volume = 0;                      // a later volume's number
};

// The first bytes of a file; fewer when it is shorter.
std::string Head(const std::string& path, size_t n)
{
    // The buffer starts as n zero bytes and is cut to what fread returned, so a file that cannot
    // be opened gives an empty string and fails every head test in Identify.
    std::string head(n, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    size_t got = f ? std::fread(head.data(), 1, n, f) : 0;
    if (f)
        std::fclose(f);
    head.resize(got);
    return head;
}

// Each language value the script offers is parsed; values ParseLanguageEntry rejects are skipped,
// and 1 is returned for every value either way.
int CollectLanguage(void* context, const char*, const char* value)
{
    LanguageEntry entry;
    if (ParseLanguageEntry(value, &entry))
        static_cast<std::vector<std::string>*>(context)->push_back(entry.language);
    return 1;
}

// Product, version and the languages setup offers, from the open payload's script.
void ReadScript(PayloadReader* payload, Identity* id)
{
    std::string text;
    IniFile ini;
    if (!PayloadScriptText(payload, &text) || !IniFileFromText(&ini, text.data(), text.size()))
        return;
    ScriptReader reader = IniFileReader(&ini);
    // Product and version share one VALUE_SIZE buffer, each copied into a string before the next
    // IniFileGet reuses it.
    char value[VALUE_SIZE];
    IniFileGet(&ini, "InstallOptions", "Product", value, sizeof value);
    id->product = value;
    IniFileGet(&ini, "InstallOptions", "Version", value, sizeof value);
    id->version = value;
    std::vector<std::string> languages;
    ForEachLanguageValue(&reader, "InstallPgm", CollectLanguage, &languages);
    // Languages are joined with ", " in the order found; one whose text already appears in the
    // joined list is not added again.
    for (const std::string& l : languages)
        if (id->languages.find(l) == std::string::npos)
            id->languages += (id->languages.empty() ? "" : ", ") + l;
    IniFileFree(&ini);
}

Identity Identify(const std::string& file)
{
    Identity id;
    PayloadReader payload;
    id.bytes = (uint64_t)fs::file_size(file);
    std::string head = Head(file, ARCHIVE_HEAD);
    // Only a file with all six head bytes and the signature counts as an archive; a shorter file
    // goes on to the later tests.
    if (head.size() == ARCHIVE_HEAD && head.compare(0, 2, ARCHIVE_SIGNATURE) == 0) {
        id.kind = "archive";
        // The member count is little-endian: bytes 0x03 and 0x01 give 3 + 256 = 259.
        id.members = (unsigned char)head[4] | (unsigned char)head[5] << 8;
    } else if (!(id.set = LaterVolumeOf(file, &id.volume)).empty()) {
        id.kind = "volume";
    } else if (file.find('\\') == std::string::npos && PayloadOpen(&payload, file.c_str())) {
        id.kind = head.compare(0, 2, "MZ") == 0 ? "installer" : "payload";
        id.members = (unsigned)PayloadCount(&payload);
        for (int i = 0; i < PayloadCount(&payload); i++)
            id.payloadBytes += PayloadEntryAt(&payload, i)->size;
        if (int last = PayloadCount(&payload) - 1; last >= 0) {
            // The last member's data ends at its offset plus its size; for example offset 1000 and
            // size 500 end at 1500, so a 1200-byte file is 300 bytes short.
            uint64_t end =
                (uint64_t)PayloadDataOffset(&payload, last) + PayloadEntryAt(&payload, last)->size;
            id.missing = end > id.bytes ? end - id.bytes : 0;
        }
        ReadScript(&payload, &id);
        PayloadClose(&payload);
    }
    // LaterVolumeOf may have written a volume number even when it found no set, so only a later
    // volume keeps it; Record adds "set" and "volume" only when it is not zero.
    id.volume = std::string(id.kind) == "volume" ? id.volume : 0;
    return id;
}

std::string Described(const Identity& id)
{
    std::string kind = id.kind;
    if (kind == "archive")
        return "Morvath archive, " + Counted(id.members, "member", "members");
    if (kind == "volume")
        return "volume " + std::to_string(id.volume) + " of the Morvath archive " +
               ShowName(id.set);
    if (kind == "not-ours")
        return "not an installer, payload or archive";
    std::string what = kind == "installer" ? "one-file installer" : "payload";
    if (id.missing)
        what = "damaged " + what;
    if (!id.product.empty())
        what +=
            " of " + ShowName(id.product) + (id.version.empty() ? "" : " " + ShowName(id.version));
    if (!id.languages.empty())
        what += " (" + ShowName(id.languages) + ")";
    return what + ", " + Counted(id.members, "member", "members") + " in " +
           Thousands(id.payloadBytes) + " bytes" +
           (id.missing ? " (ends " + Thousands(id.missing) + " bytes early)" : "");
}

void Record(const std::string& file, const Identity& id, int exitCode)
{
    JsonLine line;
    JsonText(&line, "record", "input");
    JsonText(&line, "input", file);
    // A payload or installer whose members run past the end is reported as "damaged" rather than
    // its kind.
    JsonText(&line, "kind", id.missing ? "damaged" : id.kind);
    JsonNumber(&line, "members", id.members);
    JsonNumber(&line, "bytes", id.bytes);
    if (!id.product.empty())
        JsonText(&line, "product", id.product);
    if (!id.version.empty())
        JsonText(&line, "version", id.version);
    if (!id.languages.empty())
        JsonText(&line, "languages", id.languages);
    if (id.payloadBytes)
        JsonNumber(&line, "payload_bytes", id.payloadBytes);
    if (id.volume) {
        JsonText(&line, "set", id.set);
        JsonNumber(&line, "volume", id.volume);
    }
    JsonNumber(&line, "exit", (uint64_t)exitCode);
    JsonEmit(line);
}

}  // namespace

int SetuppackIdentify(const std::vector<std::string>& files)
{
    int worst = TOOL_OK;
    for (const std::string& file : files) {
        struct stat st {};
        // err is the stat failure's errno, EISDIR for a folder, or 0; stat follows links, so a
        // link to a regular file is identified as that file.
        int err = stat(file.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
        // Devices, pipes and sockets have no error but are refused as "not a regular file".
        if (err || !S_ISREG(st.st_mode)) {
            ToolError(file, "cannot open", err ? Cause(err) : "not a regular file");
            Identity unreadable;
            unreadable.kind = "unreadable";
            // In JSON mode a refused file still gets its line, kind "unreadable" and exit
            // TOOL_FAILED, before the next file is tried.
            if (g_tool.json)
                Record(file, unreadable, TOOL_FAILED);
            worst = TOOL_FAILED;
            continue;
        }
        Identity id = Identify(file);
        if (g_tool.json)
            Record(file, id, TOOL_OK);
        else if (g_tool.verbosity > TOOL_QUIET)
            ToolPrint("%s: %s\n", ShowName(file).c_str(), Described(id).c_str());
    }
    return worst;
}
