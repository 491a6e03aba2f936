// mvarc: list, test, extract and create Morvath archives from the command line.
// Exit codes and wording as tool_common.h. A progress bar is drawn only when stderr is a
// terminal; a missing volume is asked for only when stdin is one too. Extracted files are
// written through the safe output (tools/common): nothing is replaced before a member has
// decoded and checked out, and no link below the destination is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "archive.h"
#include "create.h"
#include "decompressor/encoder/mvenc.h"
#include "host_paths.h"
#include "safe_output.h"
#include "tool_common.h"

namespace fs = std::filesystem;

enum {
    EXIT_OK = TOOL_OK,
    EXIT_USAGE = TOOL_USAGE,
    EXIT_DATA = TOOL_FAILED
};

constexpr size_t ARCHIVE_PATH_LIMIT = 507;  // the engine refuses longer volume paths
constexpr int SHOWN_NAME_CHARS = 40;

// The engine's callbacks carry no context: what they need lives here.
static struct {
    bool interactive = false;   // a missing volume may be asked for
    bool progress = false;      // stderr is a terminal
    int writeErrno = 0;         // errno when the engine reported CANTWRITEIT
    std::string missingVolume;  // the volume last reported missing
    // Progress follows the input: buffers read against the size of the volumes on disk.
    uint64_t buffersRead = 0, archiveBytes = 0;
    unsigned volumes = 0;
    std::string member;
    std::chrono::steady_clock::time_point lastDraw;
    bool drawn = false;
} s_ui;

static void ClearProgress()
{
    if (s_ui.drawn) {
        std::fprintf(stderr, "\r\033[K");
        s_ui.drawn = false;
    }
}

static void DrawProgress(bool force)
{
    if (!s_ui.progress || s_ui.archiveBytes == 0)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - s_ui.lastDraw < std::chrono::milliseconds(100))
        return;
    s_ui.lastDraw = now;
    const uint64_t bufferBytes = 16384;  // the engine's input buffer
    int percent = (int)(100 * std::min(s_ui.buffersRead * bufferBytes, s_ui.archiveBytes) /
                        s_ui.archiveBytes);
    char bar[31];
    int filled = percent * 30 / 100;
    for (int i = 0; i < 30; i++)
        bar[i] = i < filled ? '#' : ' ';
    bar[30] = '\0';
    std::string name = s_ui.member.size() > SHOWN_NAME_CHARS
                           ? "..." + s_ui.member.substr(s_ui.member.size() - (SHOWN_NAME_CHARS - 3))
                           : s_ui.member;
    std::fprintf(stderr, "\r\033[K%3d%% [%s] %s", percent, bar, name.c_str());
    s_ui.drawn = true;
}

// Host paths reach the engine as their own bytes with backslashes for separators.
static std::string EnginePath(const std::string& host)
{
    std::string path = host;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

static std::string HostPath(const char* engine)
{
    std::string path = engine;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

static uint16_t OnError(uint16_t code, const char* const* path)
{
    if (code == CANTWRITEIT)
        s_ui.writeErrno = errno;
    if (code != ARCERR_ARCHIVE_NOT_FOUND)
        return 0;
    std::string volume = HostPath(*path);
    s_ui.missingVolume = volume;  // kept while the volume stays missing
    if (!s_ui.interactive)
        return 0;
    ClearProgress();
    std::fprintf(stderr, "Volume %s not found.\nFolder that holds it (empty to give up): ",
                 ShowName(volume).c_str());
    std::string dir;
    if (!std::getline(std::cin, dir) || dir.empty())
        return 0;
    if (dir.find('\\') != std::string::npos) {
        ToolError(dir, "not a usable folder", "a backslash in the path is not supported");
        return 0;
    }
    ArchiveSetDirectory(EnginePath(dir).c_str());
    s_ui.missingVolume.clear();
    return 1;
}

static void OnStatus(uint16_t kind, const char*)
{
    if (kind == STATUS_READING) {
        s_ui.buffersRead++;
        DrawProgress(false);
    }
}

static uint16_t OnYield(void)
{
    DrawProgress(false);
    return 1;
}

// A result code in plain words.
static std::string ResultText(uint16_t code)
{
    // Past the end of its last volume the engine looks for the next one: the stream was
    // cut short.
    bool cut = code == CANTOPENSRC || code == CANTREADSRC || code == CORRUPTFILE ||
               code == CHECKSUM_FAILURE;
    if (cut && !s_ui.missingVolume.empty())
        return s_ui.volumes == 1 ? "archive ends early (truncated, or volume " +
                                       ShowName(s_ui.missingVolume) + " is missing)"
                                 : "volume " + ShowName(s_ui.missingVolume) + " not found";
    switch (code) {
    case OUTOFMEMORY: return "out of memory, or the archive's header is damaged";
    case BAD_VERSION: return "made by a newer version of the format";
    case CANTOPENSRC: return "cannot open the archive";
    case CANTREADSRC: return "archive ends early (truncated)";
    case CANTWRITEIT:
        return s_ui.writeErrno ? "cannot write: " + Cause(s_ui.writeErrno)
                               : std::string("cannot write");
    case CORRUPTFILE: return "damaged data (not a valid coded stream)";
    case CHECKSUM_FAILURE: return "damaged data (checksum mismatch)";
    case ABORTED_BY_YIELD: return "interrupted";
    }
    const char* name = ArchiveResultName(code);
    return name ? name : "failed";
}

static void Fail(const std::string& what, uint16_t code)
{
    ClearProgress();
    ToolError(what, "failed", ResultText(code));
}

// Stored names (code page 1252, backslashes) as host text with slashes.
static std::string DisplayName(const char* stored) { return WindowsToNative(stored); }

// Opens the archive; on failure prints why and leaves the engine closed.
static bool OpenArchive(const std::string& native)
{
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        ToolError(native, "cannot open", Cause(errno));
        return false;
    }
    if (native.find('\\') != std::string::npos || native.size() > ARCHIVE_PATH_LIMIT) {
        ToolError(native, "cannot open",
                  native.size() > ARCHIVE_PATH_LIMIT ? "path too long for the archive's volumes"
                                                     : "a backslash in the path is not supported");
        return false;
    }
    s_ui.buffersRead = 0;
    s_ui.missingVolume.clear();
    s_ui.archiveBytes = 0;
    s_ui.volumes = 0;
    std::error_code ec;
    for (unsigned v = 1;; v++) {
        uintmax_t size = fs::file_size(v == 1 ? native : MvVolumePath(native, v), ec);
        if (ec)
            break;
        s_ui.archiveBytes += size;
        s_ui.volumes = v;
    }
    ArchiveOpen(EnginePath(native).c_str(), OnError, OnStatus, OnYield);
    uint16_t status = ArchiveGetStatus();
    if (status != SUCCESS) {
        ClearProgress();
        ToolError(native, "cannot read",
                  status == CORRUPTFILE ? "not a Morvath archive" : ResultText(status));
        ArchiveClose();
        return false;
    }
    return true;
}

static MemberInfo Member(int i)
{
    MemberInfo m{};
    ArchiveGetMember(i, &m);
    return m;
}

// The members that the patterns select (all when none is given), in stream order.
static std::vector<int> Choose(MemberSelection* selection)
{
    std::vector<int> chosen;
    for (int i = 0; i < ArchiveGetMemberCount(); i++)
        if (Selects(selection, {Member(i).name}))
            chosen.push_back(i);
    return chosen;
}

static int Finish(int errors, int unmatched)
{
    return errors ? EXIT_DATA : unmatched ? EXIT_USAGE : EXIT_OK;
}

static int List(const std::string& archive, const std::vector<std::string>& names)
{
    if (!OpenArchive(archive))
        return EXIT_DATA;
    MemberSelection selection = SelectionFrom(names);
    std::vector<int> chosen = Choose(&selection);
    uint64_t total = 0, all = 0;
    if (g_tool.verbosity > TOOL_QUIET)
        std::printf("%13s  %-10s  %-5s  %s\n", "Size", "Date", "Time", "Name");
    for (int i = 0; i < ArchiveGetMemberCount(); i++)
        all += (uint64_t)std::max<int32_t>(Member(i).size, 0);
    for (int i : chosen) {
        MemberInfo m = Member(i);
        total += (uint64_t)std::max<int32_t>(m.size, 0);
        if (g_tool.verbosity == TOOL_QUIET)
            continue;
        std::printf("%13s  %04d-%02d-%02d  %02d:%02d  %s",
                    Thousands((uint64_t)std::max<int32_t>(m.size, 0)).c_str(), 1980 + (m.date >> 9),
                    (m.date >> 5) & 15, m.date & 31, m.time >> 11, (m.time >> 5) & 63,
                    ShowName(DisplayName(m.name)).c_str());
        if (m.commentLength)
            std::printf("  (%s)", ShowName(WindowsToText(m.comment)).c_str());
        std::printf("\n");
    }
    ArchiveClose();
    int unmatched = ReportUnmatched(selection);
    // One coded stream serves every member: the ratio is the whole archive's.
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1f%%",
                  all ? 100.0 * (double)s_ui.archiveBytes / (double)all : 100.0);
    ToolSummary(ListedLine((int)chosen.size(), total) + "; archive " +
                Thousands(s_ui.archiveBytes) + " bytes in " + std::to_string(s_ui.volumes) +
                (s_ui.volumes == 1 ? " volume" : " volumes") + ", " + ratio + " of all members");
    return Finish(0, unmatched);
}

// After a failure the stream is in step only when the member was decoded to its end.
static bool StillInStep(uint16_t result) { return result == SUCCESS || result == CHECKSUM_FAILURE; }

static int Test(const std::string& archive, const std::vector<std::string>& names)
{
    if (!OpenArchive(archive))
        return EXIT_DATA;
    MemberSelection selection = SelectionFrom(names);
    std::vector<int> chosen = Choose(&selection);
    int errors = 0, tested = 0;
    for (size_t c = 0; c < chosen.size(); c++) {
        MemberInfo m = Member(chosen[c]);
        s_ui.member = ShowName(DisplayName(m.name));
        DrawProgress(true);
        uint16_t r = ArchiveTest(chosen[c]);
        tested++;
        if (r == SUCCESS) {
            ToolVerboseLine("OK " + s_ui.member);
            continue;
        }
        Fail(DisplayName(m.name), r);
        errors++;
        if (!StillInStep(r)) {
            if (c + 1 < chosen.size())
                ToolError(archive, "stream out of step",
                          std::to_string(chosen.size() - c - 1) + " members not tested");
            break;
        }
    }
    ClearProgress();
    ArchiveClose();
    int unmatched = ReportUnmatched(selection);
    ToolSummary(TestedLine(tested, errors));
    return Finish(errors, unmatched);
}

// The stored name as folder components below the destination: a drive prefix and every
// empty, "." or ".." component (or one of dots and spaces only, which Windows reads so)
// are dropped, so no stored name can lead outside. Components are host text.
static std::vector<std::string> RelativeParts(const char* stored)
{
    const char* s = stored;
    if (((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':')
        s += 2;
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = s;; p++) {
        if (*p && *p != '\\' && *p != '/') {
            part += *p;
            continue;
        }
        if (part.find_first_not_of(". ") != std::string::npos)
            parts.push_back(WindowsToText(part));
        part.clear();
        if (!*p)
            break;
    }
    return parts;
}

// "a.txt" as "a~2.txt", the number before the extension.
static std::string NumberedName(const std::string& name, int n)
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    return name.substr(0, dot) + "~" + std::to_string(n) + name.substr(dot);
}

struct ExtractOptions {
    std::string dir = ".";
    std::vector<std::string> names;
    bool flat = false;
    bool keepBoth = false;  // a name taken earlier in the run: a numbered name, not a refusal
    bool toStdout = false;
    OverwritePolicy policy = OVERWRITE_REPLACE;
};

// Where one member goes: its folder below the destination and its file name there.
struct Placement {
    int dirFd = -1;
    std::string name;
    std::string shown;  // relative path for messages
};

// Finds the member's place; false with a message when it has none.
static bool Place(FolderChain* folders, const MemberInfo& m, const ExtractOptions& o,
                  std::set<std::string>* taken, Placement* place)
{
    std::vector<std::string> parts = RelativeParts(m.name);
    if (parts.empty()) {
        ToolError(DisplayName(m.name), "not extracted", "the name holds no file name");
        return false;
    }
    std::string name = parts.back();
    parts.pop_back();
    if (o.flat)
        parts.clear();
    std::string folder;
    for (const std::string& p : parts)
        folder += p + "/";
    std::string chosen = name;
    for (int n = 2; taken->count(folder + chosen); n++) {
        if (!o.keepBoth) {
            ToolError(folder + name, "not extracted",
                      "an earlier member has the same name (--keep-both keeps both)");
            return false;
        }
        chosen = NumberedName(name, n);
    }
    if (chosen != name)
        ToolNotice(folder + name, "extracted as " + ShowName(folder + chosen),
                   "an earlier member has the same name");
    taken->insert(folder + chosen);
    OutputProblem problem;
    place->dirFd = FolderChainEnter(folders, parts, &problem);
    place->name = chosen;
    place->shown = folder + chosen;
    if (place->dirFd < 0) {
        ToolError(place->shown, problem.happened, problem.cause);
        return false;
    }
    return true;
}

static int Extract(const std::string& archive, const ExtractOptions& o)
{
    OutputRules rules;
    rules.policy = o.policy;
    for (unsigned v = 1;; v++) {
        FileId id;
        if (!FileIdOf(v == 1 ? archive : MvVolumePath(archive, v), &id))
            break;
        rules.inputs.push_back(id);
    }
    OutputProblem problem;
    int root = -1;
    if (!o.toStdout && (root = OpenFolder(o.dir, true, &problem)) < 0) {
        ToolError(o.dir, problem.happened, problem.cause);
        return EXIT_DATA;
    }
    if (!OpenArchive(archive)) {
        if (root >= 0)
            close(root);
        return EXIT_DATA;
    }
    MemberSelection selection = SelectionFrom(o.names);
    std::vector<int> chosen = Choose(&selection);
    int errors = 0, written = 0;
    uint64_t bytes = 0;
    std::set<std::string> taken;
    FolderChain folders;
    folders.root = root;
    for (size_t c = 0; c < chosen.size(); c++) {
        int i = chosen[c];
        MemberInfo m = Member(i);
        s_ui.member = ShowName(DisplayName(m.name));
        s_ui.writeErrno = 0;
        DrawProgress(true);
        uint16_t r;
        Placement place;
        SafeOutput out;
        if (o.toStdout) {
            r = ArchiveExtractToFile(i, (PortHandle)STDOUT_FILENO);
        } else if (!Place(&folders, m, o, &taken, &place)) {
            errors++;
            continue;
        } else {
            OutputStart start = OutputBegin(&out, place.dirFd, place.name, rules, &problem);
            if (start != OUTPUT_READY) {
                ClearProgress();
                if (start == OUTPUT_SKIPPED) {
                    ToolNotice(place.shown, problem.happened, problem.cause);
                } else {
                    ToolError(place.shown, problem.happened, problem.cause);
                    errors++;
                }
                continue;
            }
            r = ArchiveExtractToFile(i, (PortHandle)out.fd);
            if (r == SUCCESS) {
                PortSetDosTime((PortHandle)out.fd, m.date, m.time);
                bool kept = OutputCommit(&out, false, &problem);
                if (!kept) {  // the data was good: the stream stays in step
                    ClearProgress();
                    ToolError(place.shown, problem.happened, problem.cause);
                    errors++;
                    continue;
                }
            } else {
                OutputAbandon(&out);
            }
        }
        if (r == SUCCESS) {
            written++;
            bytes += (uint64_t)std::max<int32_t>(m.size, 0);
            if (!o.toStdout)
                ToolVerboseLine("Extracted " + ShowName(place.shown));
            continue;
        }
        Fail(o.toStdout ? DisplayName(m.name) : place.shown, r);
        errors++;
        if (StillInStep(r))
            continue;
        if (r == CANTWRITEIT && c + 1 < chosen.size()) {
            // Writing failed, the data did not: start over and skip to the next member.
            ArchiveClose();
            if (!OpenArchive(archive))
                break;
            continue;
        }
        if (c + 1 < chosen.size())
            ToolError(archive, "stream out of step",
                      std::to_string(chosen.size() - c - 1) + " members not extracted");
        break;
    }
    ClearProgress();
    ArchiveClose();
    FolderChainClose(&folders);
    if (root >= 0)
        close(root);
    int unmatched = ReportUnmatched(selection);
    if (!o.toStdout)
        ToolSummary(ExtractedLine(written, (int)chosen.size(), o.dir, bytes));
    return Finish(errors, unmatched);
}

static bool ParseSize(const std::string& text, uint64_t* size)
{
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    std::string unit = end;
    if (unit == "k" || unit == "K")
        v *= 1024;
    else if (unit == "m" || unit == "M")
        v *= 1024 * 1024;
    else if (!unit.empty())
        return false;
    *size = v;
    return v >= 3 && v <= 0xFFFFFFFFull;
}

int main(int argc, char** argv)
{
    ToolStart("mvarc");
    CLI::App app{"List, test, extract and create Morvath archives (.mv).\n"
                 "MEMBER may be a stored name or a wildcard pattern (* and ?, '*' also matching\n"
                 "'/'), compared without regard to case.\n"
                 "Exit codes: 0 done, 1 usage error or no such member, 2 data or I/O error.",
                 "mvarc"};
    ToolAddSwitches(&app);
    app.require_subcommand(1);
    std::string archive, volumeText;
    std::vector<std::string> names;
    ExtractOptions x;

    CLI::App* list = app.add_subcommand("l", "List the members, then the archive's size and ratio");
    CLI::App* test = app.add_subcommand("t", "Decode members and check their checksums");
    CLI::App* extract = app.add_subcommand(
        "x",
        "Extract members (an existing file is replaced unless -n; a read-only one only with -o)");
    for (CLI::App* sub : {list, test, extract}) {
        sub->add_option("ARCHIVE", archive, "The archive (its first volume)")->required();
        sub->add_option("MEMBER", names, "Members to take (all when none is named)");
    }
    extract->add_option("-d,--directory", x.dir, "Destination directory (default: .)");
    extract->add_flag("--flat", x.flat,
                      "Drop the members' directories (a name taken twice is refused)");
    extract->add_flag("--keep-both", x.keepBoth,
                      "A name taken earlier in the run gets a number (a~2.txt)");
    extract->add_flag("-p,--stdout", x.toStdout, "Write the members' data to standard output");
    bool always = false, never = false;
    CLI::Option* o =
        extract->add_flag("-o,--overwrite", always, "Replace existing files, read-only ones too");
    extract
        ->add_flag("-n,--no-overwrite", never, "Never replace an existing file (skip the member)")
        ->excludes(o);
    CreateOptions create;
    CLI::App* add = app.add_subcommand(
        "a", "Create an archive from files and directories. The set is written under temporary "
             "names beside it and replaces an older one only when complete. Data that do not "
             "compress grow by about 1 % (random bytes: 0.98 %), since the format has one coded "
             "stream and no stored form.");
    add->add_option("ARCHIVE", create.archive, "The archive to create")->required();
    add->add_option("FILE", create.inputs, "Files and directories to store")->required();
    add->add_option("-w,--window-bits", create.windowBits,
                    "Window of 2^BITS bytes, 10 to 21 (default 21)")
        ->check(CLI::Range(10, 21));
    add->add_flag("-9,--best", create.best,
                  "Smallest output: matches and literals chosen by their coded size (about "
                  "15 times as slow)");
    add->add_option("-v,--volume-size", volumeText,
                    "Split into volumes of this many bytes (k, M); at most 65,535 volumes");
    add->add_option("-c,--comment", create.comment, "Comment stored with every member");
    add->add_flag("--skip-unstorable", create.skipUnstorable,
                  "Skip files whose names have characters outside Windows-1252 (default: refuse)");
    add->add_flag("--remove-old-volumes", create.removeOldVolumes,
                  "Remove later volumes of an older set of the same name (default: refuse)");

    int code;
    if (!ToolParse(&app, argc, argv, &code))
        return code;
    s_ui.progress = isatty(2) && g_tool.verbosity > TOOL_QUIET;
    s_ui.interactive = isatty(0) && isatty(2);

    if (list->parsed())
        return List(archive, names);
    if (test->parsed())
        return Test(archive, names);
    if (extract->parsed()) {
        x.names = names;
        x.policy = always ? OVERWRITE_ALWAYS : never ? OVERWRITE_NEVER : OVERWRITE_REPLACE;
        return Extract(archive, x);
    }
    if (!volumeText.empty() && !ParseSize(volumeText, &create.volumeSize)) {
        ToolError("volume size", "not usable", "a number of bytes from 3 to 4G, k or M");
        return EXIT_USAGE;
    }
    return CreateArchive(create);
}
