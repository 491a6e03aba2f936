// setuppack plan: what an installer would do, printed for a person or as JSON, from a
// one-file installer or from an unpacked distribution (the script and its files).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <memory>
#include <vector>

#include "codec/explode.h"
#include "port/cp1252.h"
#include "port/file_port.h"
#include "setup/core/plan/answers.h"
#include "setup/core/resources/components.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/plan/install_rules.h"
#include "setup/core/resources/language_table.h"
#include "setup/core/formats/payload.h"
#include "setup/core/plan/plan.h"
#include "setup/core/resources/resource.h"
#include "tools/common/inputs.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/setuppack/host_install.h"
#include "tools/setuppack/pe_strings.h"
#include "tools/setuppack/setuppack.h"

namespace {

// PayloadRead takes a 16-bit count, so every request is capped at 0xFFFF bytes.
constexpr uint32_t READ_CHUNK = 0xFFFF;  // the payload reader's largest read

// A script's text as the terminal may show it: control characters, DEL and the code points
// that code page 1252 leaves undefined (which become C1 controls) as octal escapes, "\033",
// as names are shown everywhere. Backslashes stay: they are the paths' separators here.
std::string Shown(const std::string& text)
{
    std::string out;
    for (char c : text) {
        unsigned u = (unsigned char)c;
        // For example, a tab (0x09) is shown as "\011" and 0x81 as "\201". Printable bytes,
        // including backslashes and bytes 0xA0 to 0xFF, pass through unchanged.
        if (u < 0x20 || u == 0x7F || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 ||
            u == 0x9D) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", u);
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

// A member exploded from a payload into a text.
struct ExplodeTarget {
    PayloadReader* payload;
    std::string* out;
};

unsigned ReadFromMember(uint8_t* buffer, unsigned size, void* context)
{
    // This is Explode's read callback. A request for 0x10000 bytes is cut to 0xFFFF, and Explode
    // asks again for the rest.
    return PayloadRead(static_cast<ExplodeTarget*>(context)->payload, buffer,
                       (uint16_t)(size > READ_CHUNK ? READ_CHUNK : size), nullptr);
}

unsigned AppendOutput(const uint8_t* buffer, unsigned size, void* context)
{
    static_cast<ExplodeTarget*>(context)->out->append((const char*)buffer, size);
    // Returning the full size tells Explode that every byte was taken.
    return size;
}

// Where the members come from: the payload of an installer, or the files of a folder.
class MemberSource {
public:
    std::string installer;                      // the one-file installer, or ""
    PayloadReader payload;                      // its payload, open while planned from
    std::map<std::string, std::string> folder;  // member name -> file (--files)
    std::string script;                         // the install script's text

    // The size is that of the whole member content, exploded if packed, so Info reads the member
    // through the cache. For an installer, Content succeeding means FromPayload's PayloadFind
    // found this name, so e is taken without a test.
    bool Info(const std::string& member, uint16_t packing, PlanMember* info)
    {
        std::string content;
        if (!Content(member, packing, &content))
            return false;
        info->size = (int64_t)content.size();
        if (!installer.empty()) {
            int index;
            const PayloadEntry* e = PayloadFind(&payload, member.c_str(), &index);
            info->dosDate = e->dosDate;
            info->dosTime = e->dosTime;
            return true;
        }
        // As setuppack build would stamp the member: the file's DOS date and time.
        PortHandle h = PortOpenRead(folder[FoldedText(member)].c_str());
        if (h == PORT_NO_HANDLE)
            return false;
        PortGetDosTime(h, &info->dosDate, &info->dosTime);
        PortClose(h);
        return true;
    }

    // The member's DOS attributes: the payload's, or none for a file of the folder.
    bool Attributes(const std::string& member, uint16_t* attributes)
    {
        *attributes = 0;
        // Members from a folder carry no attributes. The result then only says whether the script
        // named a file that was found.
        if (installer.empty())
            return folder.count(FoldedText(member)) != 0;
        int index;
        const PayloadEntry* e = PayloadFind(&payload, member.c_str(), &index);
        if (e)
            *attributes = e->attributes;
        return e != nullptr;
    }

    bool Content(const std::string& member, uint16_t packing, std::string* out)
    {
        // The cache is keyed by member name alone, so the first call's packing decides how the
        // member is read. Failures are cached as well, and later calls return the same false
        // without reading again.
        auto cached = cache_.find(member);
        if (cached == cache_.end()) {
            Cached c;
            c.found = installer.empty() ? FromFolder(member, &c.content)
                                        : FromPayload(member, packing, &c.content);
            cached = cache_.emplace(member, c).first;
        }
        *out = cached->second.content;
        return cached->second.found;
    }

    bool String(const std::string& member, uint16_t packing, unsigned number, std::string* text)
    {
        std::string image;
        // An empty member name means setup's own program. The installer's file is read again on
        // each call, while SETUP.EXE from a folder goes through the cache.
        if (member.empty()) {
            // setup's own program: the installer's image, or SETUP.EXE among the files.
            if (!installer.empty() ? !ReadWholeFile(installer, &image)
                                   : !Content("SETUP.EXE", PACKING_STORED, &image))
                return false;
        } else if (!Content(member, packing, &image)) {
            return false;
        }
        return PeString(image, number, text);
    }

private:
    bool FromFolder(const std::string& member, std::string* out)
    {
        auto it = folder.find(FoldedText(member));
        return it != folder.end() && ReadWholeFile(it->second, out);
    }

    bool FromPayload(const std::string& member, uint16_t packing, std::string* out)
    {
        int index;
        // The member is found by name, then opened by its index, and closed on every path below
        // after success or failure is known.
        if (!PayloadFind(&payload, member.c_str(), &index))
            return false;
        int handle = PayloadOpenMemberAt(&payload, index);
        if (handle < 0)
            return false;
        out->clear();
        bool ok = true;
        if (packing != PACKING_STORED) {
            static uint8_t work[EXPLODE_WORK_SIZE];
            ExplodeTarget target = {&payload, out};
            ok = Explode(ReadFromMember, AppendOutput, work, &target) == EXPLODE_OK;
        } else {
            // READ_CHUNK bytes, so sizeof buffer fits PayloadRead's 16-bit count. A return of 0
            // ends the loop.
            uint8_t buffer[READ_CHUNK];
            uint16_t n;
            while ((n = PayloadRead(&payload, buffer, sizeof buffer, nullptr)) > 0)
                out->append((const char*)buffer, n);
        }
        // The read-failure test follows both branches, so a read error that merely ended the data
        // early is not taken as a complete member.
        ok = ok && !PayloadReadFailed(&payload);
        PayloadCloseMember(&payload, handle);
        return ok;
    }

    struct Cached {
        bool found = false;
        std::string content;
    };
    std::map<std::string, Cached> cache_;
};

struct FolderContext {
    std::map<std::string, std::string>* names;  // upper-case file name -> path
    std::map<std::string, std::string>* members;
};

// A script entry whose file name matches a file in the folder, compared case-folded, maps its
// folded member name to that file's path. Invalid entries and entries with no matching file are
// skipped, and 1 is returned for every entry.
int NoteMember(void* context, const ScriptMember* m)
{
    auto* c = static_cast<FolderContext*>(context);
    if (!m->valid)
        return 1;
    auto it = c->names->find(FoldedText(m->entry.fileName));
    if (it != c->names->end())
        (*c->members)[FoldedText(m->member)] = it->second;
    return 1;
}

// --language: a number, the script's name of a language or its display name.
bool ParseLanguage(const std::string& text, MemberSource* source, int* number)
{
    // A text of digits alone is a number, which must fall within 1 to LANGUAGE_LAST. "3" and "003"
    // both give 3, while "0" is refused.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        *number = std::atoi(text.c_str());
        return *number >= 1 && *number <= LANGUAGE_LAST;
    }
    char stored[256];
    if (!Cp1252FromUtf8(text.c_str(), stored, sizeof stored, 0))
        return false;
    if ((*number = LanguageNumberFromScriptName(stored)) != 0)
        return true;
    // Last, each language's display name is read from setup's own image as a string resource and
    // compared case-folded. Languages whose display string number is 0 are skipped.
    for (int n = 1; n <= LANGUAGE_LAST; n++) {
        std::string display;
        unsigned string = (unsigned)LanguageDisplayString(n);
        if (string && source->String("", PACKING_STORED, string, &display) &&
            FoldedText(display) == FoldedText(stored)) {
            *number = n;
            return true;
        }
    }
    return false;
}

bool ParseComponents(const std::string& list, int* bits)
{
    *bits = 0;
    size_t at = 0;
    // Empty pieces are skipped, so "viewer,,help," gives the viewer and help bits. A single
    // unknown name refuses the whole list.
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        std::string name = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Once no comma remains, at moves past the end, so the last piece is the final one read.
        at = end == std::string::npos ? list.size() + 1 : end + 1;
        if (name.empty())
            continue;
        bool known = false;
        for (const PlanComponentName& c : PlanComponentNames)
            if (name == c.name) {
                *bits |= (int)c.bit;
                known = true;
            }
        if (!known)
            return false;
    }
    return true;
}

// none | unidentified | VERSION | loaded:VERSION
bool ParseTypeManager(const std::string& text, PlanOptions* options)
{
    if (text == "none") {
        options->typeManager = PLAN_TYX_NONE;
        return true;
    }
    if (text == "unidentified") {
        options->typeManager = PLAN_TYX_UNIDENTIFIED;
        return true;
    }
    const std::string loaded = "loaded:";
    bool running = text.compare(0, loaded.size(), loaded) == 0;
    // The kind is set before the version is checked. For example, "loaded:3.1" gives LOADED with
    // version "3.1", "3" fails for lack of a dot, and a bare "2.0" gives VERSION.
    options->typeManager = running ? PLAN_TYX_LOADED : PLAN_TYX_VERSION;
    // Digits, one dot, digits: "9.9.9" or "3.0x" is no version.
    const std::string version = text.substr(running ? loaded.size() : 0);
    size_t dot = version.find('.');
    if (dot == std::string::npos || version.find_first_not_of("0123456789.") != std::string::npos ||
        version.find('.', dot + 1) != std::string::npos)
        return false;
    return ParseTyxVersion(version.c_str(), &options->tyxMajor, &options->tyxMinor) != 0;
}

bool ToStored(const std::string& utf8, std::string* out)
{
    std::vector<char> stored(utf8.size() + 1);  // never longer than its UTF-8
    if (!Cp1252FromUtf8(utf8.c_str(), stored.data(), stored.size(), 0))
        return false;
    *out = stored.data();
    return true;
}

std::string ComponentList(unsigned bits)
{
    std::string out;
    // The names appear in PlanComponentNames order, separated by spaces. A zero mask prints
    // "none".
    for (const PlanComponentName& c : PlanComponentNames)
        if (bits & c.bit)
            out += (out.empty() ? "" : " ") + std::string(c.name);
    return out.empty() ? "none" : out;
}

std::string SizeText(int64_t size)
{
    return size < 0 ? "size unknown" : Thousands((uint64_t)size) + " bytes";
}

std::string ActionLine(const PlanAction& a)
{
    std::string line;
    switch (a.kind) {
    case PLAN_FILE:
        // Each kind's label is padded to nine characters. The continuation lines of the registry,
        // progman and type-manager kinds use a 13-space indent.
        line = "file     " + Shown(a.target) + "  " + SizeText(a.size) + ", " +
               (a.date.empty() ? "no date" : a.date) + " (member " + Shown(a.member) + ", " +
               PlanPackingName(a.packing) + ")";
        if (a.personalized)
            line += ", personalized";
        if (a.replaceQuestion)
            line += ", asks before replacing a newer file";
        if (a.networkCheck)
            line += ", checked only (network node)";
        break;
    case PLAN_DELETE: line = "delete   " + Shown(a.pattern); break;
    case PLAN_INI:
        line = std::string(a.adds ? "ini add  " : "ini set  ") + Shown(a.file) + " [" +
               Shown(a.iniSection) + "] " + Shown(a.key) +
               (a.deletes ? " deleted" : "=" + Shown(a.value));
        break;
    case PLAN_REGISTRY:
        line = "registry " + Shown(a.file) + " patched (" + SizeText(a.size) + ") and merged:";
        for (const PlanRegistryEntry& e : a.entries)
            line += "\n             " + Shown(e.key) + " = " + Shown(e.value);
        break;
    case PLAN_ASSOCIATION:
        line = "assoc    " + Shown(a.file) + " [" + Shown(a.iniSection) + "] " + Shown(a.key) +
               "=" + Shown(a.value);
        break;
    case PLAN_PROGMAN:
        line = "progman  group " + Shown(a.group);
        for (const std::string& c : a.commands)
            line += "\n             " + Shown(c);
        break;
    case PLAN_TYPE_MANAGER:
        line = "type manager: " + a.road;
        for (const std::string& f : a.files)
            line += "\n             " + Shown(f);
        for (const std::string& s : a.settings)
            line += "\n             " + Shown(s);
        for (const PlanMove& m : a.moves)
            line += "\n             " + Shown(m.from) +
                    (m.to.empty() ? " deleted" : " -> " + Shown(m.to));
        break;
    }
    // A problem is appended to any kind of line. stops adds that the installation ends at this
    // step.
    if (!a.problem.empty())
        line += "  !! " + Shown(a.problem) + (a.stops ? "; the installation stops here" : "");
    return line;
}

void PrintHuman(const Plan& plan)
{
    std::string out;
    out += "Product:      " + Shown(plan.product) + " (" + Shown(plan.market) + "), viewer " +
           Shown(plan.viewerVersion) + ", version " + Shown(plan.version) + "\n";
    out += "Language:     " + std::to_string(plan.language.number) + " " +
           Shown(plan.language.name) +
           (plan.language.display.empty() ? "" : " (" + Shown(plan.language.display) + ")") + "\n";
    out += "Destination:  " + Shown(plan.destination) + "\n";
    out += "Components:   " + ComponentList(plan.components) + "\n";
    out += "Required:     " + Thousands((uint64_t)plan.requiredKb) + " KB";
    // INT64_MAX stands for no --free-kb, so the free-space part is printed only when a value was
    // given.
    if (plan.freeKb != INT64_MAX)
        out += ", free " + Thousands((uint64_t)plan.freeKb) + " KB" +
               (plan.spaceShort ? " (the space question is asked)" : "");
    out += "\nPersonalized: " +
           (plan.name.empty() && plan.organisation.empty()
                ? std::string("not stamped")
                : Shown(plan.name) +
                      (plan.organisation.empty() ? "" : ", " + Shown(plan.organisation))) +
           "\n";
    // pass starts at -1, so the first action always prints a pass heading. Any pass other than 0
    // is titled Pass 1. A new pass clears group, so a section heading is printed again under it.
    int pass = -1;
    std::string group;
    for (const PlanAction& a : plan.actions) {
        if (a.pass != pass) {
            pass = a.pass;
            group.clear();
            out += pass == 0 ? "\nPass 0 (the program's files)\n"
                             : "\nPass 1 (language files and system)\n";
        }
        // A script section, or the kind of a step that no section carries.
        std::string label = a.section.empty() ? "(" + std::string(PlanActionKindName(a.kind)) + ")"
                                              : "[" + Shown(a.section) + "]";
        // Only consecutive actions that share a label share a heading; the same section appearing
        // later gets its heading again.
        if (label != group) {
            group = label;
            out += "  " + label + "\n";
        }
        out += "    " + ActionLine(a) + "\n";
    }
    ToolWrite(Utf8Text(out));
}

// Loads the script text and the members' source: 0, or the exit code after an error message.
int OpenSources(const PlanCommandOptions& o, MemberSource* source)
{
    // For an installer, the payload is opened and left open in source for later member reads, and
    // UNPACK.INI is read from it stored. Exit 1 is for a usage fault and exit 2 for an unreadable
    // input.
    if (!o.installer.empty()) {
        if (!o.script.empty() || !o.files.empty()) {
            ToolError(o.installer, "cannot plan",
                      "give an installer or --script and --files, not both");
            return 1;
        }
        if (!PayloadOpen(&source->payload, o.installer.c_str())) {
            ToolError(o.installer, "cannot read", "not a one-file installer (no payload found)");
            return 2;
        }
        source->installer = o.installer;
        if (!source->Content(SCRIPT_FILE_NAME, PACKING_STORED, &source->script)) {
            ToolError(o.installer, "cannot plan", "the payload holds no UNPACK.INI");
            return 2;
        }
        return 0;
    }
    if (o.script.empty() || o.files.empty()) {
        ToolError("plan", "needs an installer, or --script and --files");
        return 1;
    }
    if (!ReadWholeFile(o.script, &source->script)) {
        ToolError(o.script, "cannot open", Cause(errno));
        return 2;
    }
    DIR* dir = opendir(o.files.c_str());
    if (!dir) {
        ToolError(o.files, "cannot open", Cause(errno));
        return 2;
    }
    std::map<std::string, std::string> names;
    while (dirent* d = readdir(dir)) {
        char stored[256];
        // Names starting with a dot, including "." and "..", are skipped, as are names that cannot
        // be converted to code page 1252. Folding makes the later match ignore case.
        if (d->d_name[0] != '.' && Cp1252FromUtf8(d->d_name, stored, sizeof stored, 0))
            names[FoldedText(stored)] = o.files + "/" + d->d_name;
    }
    closedir(dir);
    IniFile ini;
    IniFileFromText(&ini, source->script.data(), source->script.size());
    ScriptReader reader = IniFileReader(&ini);
    FolderContext context{&names, &source->folder};
    // Only the members the script names, and whose files exist, enter source->folder. Any other
    // member is then reported as not found.
    ForEachScriptMember(&reader, NoteMember, &context);
    IniFileFree(&ini);
    return 0;
}

// The machine the command's options describe: 0, or 1 after a message.
int MachineOptions(const PlanCommandOptions& o, MemberSource* source, PlanOptions* options)
{
    // The language is parsed first and needs source, because a display name is matched against
    // setup's own image. This is why OpenSources must run before MachineOptions.
    if (!ParseLanguage(o.language, source, &options->language)) {
        ToolError(o.language, "is not a language",
                  "give 1 to 11, a name such as French, or a display name");
        return 1;
    }
    if (!o.components.empty() && !ParseComponents(o.components, &options->components)) {
        ToolError(o.components, "is not a component list",
                  "viewer, sample-art, readme, help, tyx-files, print-driver, search, separated by "
                  "commas");
        return 1;
    }
    if (!ParseTypeManager(o.typeManager, options)) {
        ToolError(o.typeManager, "is not a type-manager state",
                  "none, unidentified, M.m or loaded:M.m");
        return 1;
    }
    // Every text is converted to code page 1252 before its length is checked, so personalMax
    // counts stored bytes, which are single characters in that code page.
    if (!ToStored(o.destination, &options->destination) || !ToStored(o.name, &options->name) ||
        !ToStored(o.organisation, &options->organisation) ||
        !ToStored(o.windows, &options->windowsDirectory) ||
        !ToStored(o.system, &options->systemDirectory) ||
        !ToStored(o.temp, &options->tempDirectory)) {
        ToolError("plan", "cannot use the options",
                  "a text has a character outside code page 1252");
        return 1;
    }
    const size_t personalMax = ANSWER_TEXT_SIZE - 1;  // what the personalization takes
    for (const auto& field : {std::make_pair("--name", &options->name),
                              std::make_pair("--organisation", &options->organisation)})
        if (field.second->size() > personalMax) {
            ToolError(field.first, "is refused",
                      "longer than " + std::to_string(personalMax) + " characters");
            return 1;
        }
    if (o.freeKb >= 0)
        options->freeKb = o.freeKb;
    options->networkNode = o.networkNode;
    return 0;
}

// Whether the script has its options section; a message naming scriptName when not.
bool ScriptHasOptions(IniFile* ini, const std::string& scriptName)
{
    // The options section is found case-folded; a script without it is refused before BuildPlan
    // sees it.
    for (const std::string& section : IniFileSections(ini))
        if (FoldedText(section) == FoldedText(SCRIPT_OPTIONS))
            return true;
    ToolError(scriptName, "cannot plan",
              std::string("the install script has no [") + SCRIPT_OPTIONS +
                  "] section (damaged or empty)");
    return false;
}

}  // namespace

int PlanFromCommand(const PlanCommandOptions& o, Plan* plan, PlanMemberReader* reader)
{
    // The source is shared because the reader's callbacks copy the pointer and outlive this call.
    // The sources callbacks below capture by reference, and they are used only until BuildPlan
    // returns.
    auto source = std::make_shared<MemberSource>();
    if (int code = OpenSources(o, source.get()))
        return code;
    PlanOptions options;
    if (MachineOptions(o, source.get(), &options))
        return 1;

    // A fault of the script is the installer's (or the script file's): exit 2, naming it.
    const std::string scriptName = o.installer.empty() ? o.script : o.installer;
    IniFile ini;
    IniFileFromText(&ini, source->script.data(), source->script.size());
    // ini is freed on this exit as well; the later path frees it after BuildPlan.
    if (!ScriptHasOptions(&ini, scriptName)) {
        IniFileFree(&ini);
        return 2;
    }
    PlanSources sources;
    sources.script = IniFileReader(&ini);
    // Captures ini by reference, so it is only valid until IniFileFree below.
    sources.scriptKeys = [&](const char* section) {
        std::vector<std::string> keys;
        for (const auto& entry : IniFileEntries(&ini, section))
            keys.push_back(entry.first);
        return keys;
    };
    sources.member = [&](const std::string& m, uint16_t p, PlanMember* info) {
        return source->Info(m, p, info);
    };
    sources.content = [&](const std::string& m, uint16_t p, std::string* out) {
        return source->Content(m, p, out);
    };
    sources.string = [&](const std::string& m, uint16_t p, unsigned n, std::string* out) {
        return source->String(m, p, n, out);
    };
    std::string error;
    bool planned = BuildPlan(sources, options, plan, &error);
    IniFileFree(&ini);
    if (!planned) {
        // Only the destination can be refused: the one given, or the script's default.
        bool given = !o.destination.empty();
        ToolError(given ? "plan" : scriptName, "cannot plan", Utf8Text(Shown(error)));
        // A refused destination the user gave is a usage error (1). A refused default from the
        // script is a data error of the installer (2).
        return given ? 1 : 2;
    }
    if (reader) {
        // Each callback holds its own copy of the shared pointer, keeping the source and its open
        // payload alive until the reader is dropped. close lets the caller close the payload when
        // the install is done.
        reader->content = [source](const std::string& m, uint16_t p, std::string* out) {
            return source->Content(m, p, out);
        };
        reader->attributes = [source](const std::string& m, uint16_t* attributes) {
            return source->Attributes(m, attributes);
        };
        reader->close = [source] { PayloadClose(&source->payload); };
    }
    return 0;
}

int SetuppackPlan(const PlanCommandOptions& o)
{
    Plan plan;
    int code = PlanFromCommand(o, &plan, nullptr);
    if (code)
        return code;
    // The plan is still built under -q, so its errors and exit code are the same as without it.
    if (g_tool.verbosity == TOOL_QUIET)  // -q: the exit code alone
        return 0;
    if (o.json)
        ToolWrite(PlanToJson(plan));
    else
        PrintHuman(plan);
    return 0;
}

int SetuppackPlanOfMany(const PlanCommandOptions& o)
{
    Plan plan;
    int code = PlanFromCommand(o, &plan, nullptr);
    if (g_tool.verbosity == TOOL_QUIET)
        return code;
    // For human output, a successful plan gets a "==> NAME <==" heading. A failed one prints
    // nothing here beyond the error PlanFromCommand already gave.
    if (!o.json) {
        if (!code) {
            ToolWrite("==> " + ShowName(o.installer) + " <==\n");
            PrintHuman(plan);
            ToolWrite("\n");
        }
        return code;
    }
    // Each input becomes one JSON value carrying its input name and exit code. A failed input is
    // emitted as this head alone.
    JsonLine head;
    JsonText(&head, "input", o.installer);
    JsonNumber(&head, "exit", (uint64_t)code);
    if (code)
        JsonEmit(head);
    else  // the plan's own document, the input's keys first
        ToolWrite("{" + head.fields + ",\n " + PlanToJson(plan).substr(1));
    return code;
}
