// mvarc: list, test, extract and create Morvath archives from the command line.
// Exit codes and wording as tool_common.h. A progress bar is drawn only when stderr is a
// terminal; a missing volume is asked for only when stdin is one too. Extracted files are
// written through the safe output (tools/common): nothing is replaced before a member has
// decoded and checked out, and no link below the destination is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "archive.h"
#include "create.h"
#include "decompressor/encoder/mvenc.h"
#include "host_paths.h"
#include "inputs.h"
#include "json_lines.h"
#include "progress.h"
#include "safe_output.h"
#include "setup/core/dos_time.h"
#include "switches.h"
#include "tool_common.h"

namespace fs = std::filesystem;

enum {
    EXIT_OK = TOOL_OK,
    EXIT_USAGE = TOOL_USAGE,
    EXIT_DATA = TOOL_FAILED
};

constexpr size_t ARCHIVE_PATH_LIMIT = 507;  // the engine refuses longer volume paths
constexpr int LISTED_STAMP_CHARS = 16;      // "1995-03-14 10:20"

// The engine's callbacks carry no context: what they need lives here.
static struct {
    bool interactive = false;   // a missing volume may be asked for
    int writeErrno = 0;         // errno when the engine reported CANTWRITEIT
    std::string missingVolume;  // the volume last reported missing
    uint64_t buffersRead = 0, archiveBytes = 0;
    unsigned volumes = 0;
    ProgressBar bar;
    const char* openKind = "archive";  // what the last input turned out to be (--json)
} s_ui;

static void ClearProgress() { ProgressClear(&s_ui.bar); }

// Progress follows the input: buffers read against the size of the volumes on disk.
static void DrawProgress()
{
    const uint64_t bufferBytes = 16384;  // the engine's input buffer
    ProgressUpdate(&s_ui.bar, std::min(s_ui.buffersRead * bufferBytes, s_ui.archiveBytes));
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
        DrawProgress();
    }
}

static uint16_t OnYield(void)
{
    DrawProgress();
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
    s_ui.openKind = "unreadable";
    s_ui.archiveBytes = 0;
    s_ui.volumes = 0;
    struct stat st;
    if (stat(native.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        ToolError(native, "cannot open", Cause(S_ISDIR(st.st_mode) ? EISDIR : errno));
        return false;
    }
    if (!S_ISFIFO(st.st_mode) && st.st_size == 0) {  // a device such as /dev/null too
        ToolError(native, "cannot read", "not a Morvath archive (empty)");
        s_ui.openKind = "not-ours";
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
    std::error_code ec;
    for (unsigned v = 1;; v++) {
        uintmax_t size = fs::file_size(v == 1 ? native : MvVolumePath(native, v), ec);
        if (ec)
            break;
        s_ui.archiveBytes += size;
        s_ui.volumes = v;
    }
    ProgressStart(&s_ui.bar, native, s_ui.archiveBytes);
    ArchiveOpen(EnginePath(native).c_str(), OnError, OnStatus, OnYield);
    uint16_t status = ArchiveGetStatus();
    if (status != SUCCESS) {
        ClearProgress();
        ToolError(native, "cannot read",
                  status == CORRUPTFILE ? "not a Morvath archive" : ResultText(status));
        s_ui.openKind = status == CORRUPTFILE ? "not-ours" : "damaged";
        ArchiveClose();
        return false;
    }
    s_ui.openKind = "archive";
    return true;
}

// ---- --json records ----

static MemberInfo Member(int i)
{
    MemberInfo m{};
    ArchiveGetMember(i, &m);
    return m;
}


// A stable word for a result code.
static const char* ErrorCode(uint16_t code)
{
    switch (code) {
    case CHECKSUM_FAILURE: return "checksum";
    case CANTOPENSRC:
    case CANTREADSRC: return "truncated";
    case CORRUPTFILE: return "damaged";
    case CANTWRITEIT: return ErrorCodeOf(s_ui.writeErrno);
    case ABORTED_BY_YIELD: return "interrupted";
    case OUTOFMEMORY: return "memory";
    }
    return "failed";
}

// What the engine's result makes of a member.
static MemberOutcome EngineOutcome(uint16_t result)
{
    return result == SUCCESS ? MemberOutcome{} : Failed(ErrorCode(result), ResultText(result));
}

// Whether a member's outcome says the archive's data are damaged.
static bool DataFault(const MemberOutcome& outcome)
{
    return outcome.code == "checksum" || outcome.code == "truncated" || outcome.code == "damaged";
}

// A member's --json record under `name`; `path` is where it was written (empty when nowhere).
static void MemberLine(const std::string& archive, const std::string& name, const MemberInfo& m,
                       const MemberOutcome& outcome, const std::string& path)
{
    if (!g_tool.json)
        return;
    char stamp[DOS_STAMP_TEXT];
    DosStampText(m.date, m.time, 'T', stamp);
    JsonLine line;
    JsonText(&line, "record", "member");
    JsonText(&line, "input", archive);
    JsonText(&line, "name", name);
    if (!path.empty())
        JsonText(&line, "path", path);
    JsonNumber(&line, "size", (uint64_t)std::max<int32_t>(m.size, 0));
    JsonText(&line, "date", stamp);
    JsonOutcome(&line, outcome);
    JsonEmit(line);
}

static void MemberRecord(const std::string& archive, const MemberInfo& m,
                         const MemberOutcome& outcome, const std::string& path = "")
{
    if (g_tool.json)
        MemberLine(archive, DisplayName(m.name), m, outcome, path);
}

// The records of the chosen members from `from` on, which a stream out of step leaves
// untouched.
static void SkippedRecords(const std::string& archive, const std::vector<int>& chosen,
                           size_t from)
{
    for (size_t c = from; c < chosen.size(); c++)
        MemberRecord(archive, Member(chosen[c]),
                     MemberOutcome{"skipped", "out-of-step",
                                   "not reached: the stream went out of step before it"});
}

static int InputRecord(const std::string& archive, const char* kind, int members, int exitCode)
{
    if (g_tool.json) {
        JsonLine line;
        JsonText(&line, "record", "input");
        JsonText(&line, "input", archive);
        JsonText(&line, "kind", kind);
        JsonNumber(&line, "members", (uint64_t)members);
        JsonNumber(&line, "bytes", s_ui.archiveBytes);
        JsonNumber(&line, "exit", (uint64_t)exitCode);
        JsonEmit(line);
    }
    return exitCode;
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
        return InputRecord(archive, s_ui.openKind, 0, EXIT_DATA);
    ProgressEnd(&s_ui.bar);  // the listing needs no bar
    MemberSelection selection = SelectionFrom(names);
    std::vector<int> chosen = Choose(&selection);
    uint64_t total = 0, all = 0;
    bool text = g_tool.verbosity > TOOL_QUIET && !g_tool.json;
    if (text)
        ToolPrint("%13s  %-10s  %-5s  %s\n", "Size", "Date", "Time", "Name");
    for (int i = 0; i < ArchiveGetMemberCount(); i++)
        all += (uint64_t)std::max<int32_t>(Member(i).size, 0);
    for (int i : chosen) {
        MemberInfo m = Member(i);
        total += (uint64_t)std::max<int32_t>(m.size, 0);
        MemberRecord(archive, m, MemberOutcome{});
        if (!text)
            continue;
        char stamp[DOS_STAMP_TEXT];
        DosStampText(m.date, m.time, ' ', stamp);
        stamp[LISTED_STAMP_CHARS] = '\0';  // to the minute
        ToolPrint("%13s  %s  %s", Thousands((uint64_t)std::max<int32_t>(m.size, 0)).c_str(), stamp,
                  ShowName(DisplayName(m.name)).c_str());
        if (m.commentLength)
            ToolPrint("  (%s)", ShowName(WindowsToText(m.comment)).c_str());
        ToolPrint("\n");
    }
    ArchiveClose();
    int unmatched = ReportUnmatched(selection);
    // One coded stream serves every member: the ratio is the whole archive's.
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1f%%",
                  all ? 100.0 * (double)s_ui.archiveBytes / (double)all : 100.0);
    ToolSummary(ListedLine((int)chosen.size(), total) + "; archive " +
                Thousands(s_ui.archiveBytes) + " bytes in " +
                Counted(s_ui.volumes, "volume", "volumes") + ", " + ratio + " of all members");
    return InputRecord(archive, "archive", (int)chosen.size(), Finish(0, unmatched));
}

// After the last member only the stream's padding may follow: more is coded data that the
// member table does not reach (a member or a size lost from a damaged header). Called once
// every member has been decoded; false after saying so.
static bool NothingLeftUnread(const std::string& archive)
{
    const uint64_t padding = 4;  // the end of the code and its padding, at the most
    uint64_t stream = s_ui.archiveBytes - 2 * (uint64_t)(s_ui.volumes - 1);
    uint64_t taken = ArchiveStreamBytesTaken();
    if (ArchiveGetNextIndex() < ArchiveGetMemberCount() || s_ui.volumes == 0 ||
        taken + padding >= stream)
        return true;
    ClearProgress();
    ToolError(archive, "damaged",
              "coded data left after the last member (" + Thousands(stream - taken) +
                  " bytes that the member table does not reach)");
    return false;
}

// After a failure the stream is in step only when the member was decoded to its end.
static bool StillInStep(uint16_t result) { return result == SUCCESS || result == CHECKSUM_FAILURE; }

static int Test(const std::string& archive, const std::vector<std::string>& names)
{
    if (!OpenArchive(archive))
        return InputRecord(archive, s_ui.openKind, 0, EXIT_DATA);
    MemberSelection selection = SelectionFrom(names);
    std::vector<int> chosen = Choose(&selection);
    int errors = 0, tested = 0;
    for (size_t c = 0; c < chosen.size(); c++) {
        MemberInfo m = Member(chosen[c]);
        ProgressLabel(&s_ui.bar, DisplayName(m.name));
        uint16_t r = ArchiveTest(chosen[c]);
        tested++;
        MemberRecord(archive, m, EngineOutcome(r));
        if (r == SUCCESS) {
            ToolVerboseLine("OK " + ShowName(DisplayName(m.name)));
            continue;
        }
        Fail(DisplayName(m.name), r);
        errors++;
        if (!StillInStep(r)) {
            if (c + 1 < chosen.size())
                ToolError(archive, "stream out of step",
                          std::to_string(chosen.size() - c - 1) + " members not tested");
            SkippedRecords(archive, chosen, c + 1);
            break;
        }
    }
    if (!errors && !NothingLeftUnread(archive))
        errors++;
    ClearProgress();
    ArchiveClose();
    int unmatched = ReportUnmatched(selection);
    ToolSummary(TestedLine(tested, errors));
    return InputRecord(archive, errors ? "damaged" : "archive", tested, Finish(errors, unmatched));
}

// The stored name as folder components below the destination: a drive prefix and every
// empty, "." or ".." component (or one of dots and spaces only, which Windows reads so)
// are dropped, so no stored name can lead outside. Components are host text. A name whose
// last component is so dropped ("docs\", "docs\..") names a folder only.
static std::vector<std::string> RelativeParts(const char* stored, bool* folderOnly)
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
        bool named = part.find_first_not_of(". ") != std::string::npos;
        if (named)
            parts.push_back(WindowsToText(part));
        part.clear();
        if (!*p) {
            *folderOnly = !named;
            break;
        }
    }
    return parts;
}

struct ExtractOptions : ExtractSwitches {
    std::vector<std::string> names;
    bool flat = false;
};

// Where one member goes: its folder below the destination and its file name there.
struct Placement {
    int dirFd = -1;
    std::string name;
    std::string shown;  // relative path for messages
};

// Whether the stored name names a folder only ("docs\"): it makes the folder, no file.
static bool NamesFolder(const MemberInfo& m)
{
    bool folderOnly = false;
    return !RelativeParts(m.name, &folderOnly).empty() && folderOnly;
}

// The failure of a member's output, said on standard error.
static MemberOutcome OutputFailed(const std::string& shown, const OutputProblem& problem)
{
    return ReportOutput(shown, OUTPUT_FAILED, problem);
}

// Makes the folder a member names (none with --flat).
static MemberOutcome MakeFolder(FolderChain* folders, const MemberInfo& m, const ExtractOptions& o)
{
    bool folderOnly = false;
    std::vector<std::string> parts = RelativeParts(m.name, &folderOnly);
    OutputProblem problem;
    if (!o.flat && FolderChainEnter(folders, parts, &problem) < 0)
        return OutputFailed(DisplayName(m.name), problem);
    ToolVerboseLine("Made the folder " + ShowName(DisplayName(m.name)));
    return MemberOutcome{};
}

// Finds the member's place; not ok, after a message, when it has none.
static MemberOutcome Place(FolderChain* folders, const MemberInfo& m, const ExtractOptions& o,
                           NamesTaken* taken, Placement* place)
{
    bool folderOnly = false;
    std::vector<std::string> parts = RelativeParts(m.name, &folderOnly);
    if (parts.empty()) {
        ToolError(DisplayName(m.name), "not extracted", "the name holds no file name");
        return Failed("name", "not extracted: the name holds no file name");
    }
    std::string name = parts.back();
    parts.pop_back();
    if (o.flat)
        parts.clear();
    std::string folder;
    for (const std::string& p : parts)
        folder += p + "/";
    std::string chosen;
    if (!TakeName(taken, folder, name, &chosen))
        return Failed("duplicate", "an earlier member has the same name");
    OutputProblem problem;
    place->dirFd = FolderChainEnter(folders, parts, &problem);
    place->name = chosen;
    place->shown = folder + chosen;
    if (place->dirFd < 0)
        return OutputFailed(place->shown, problem);
    return MemberOutcome{};
}

// One extraction's state: where members go and what came of them.
struct ExtractRun {
    const ExtractOptions* o;
    OutputRules rules;
    FolderChain folders;
    NamesTaken taken;
    int errors = 0, written = 0, folderMembers = 0;
    uint64_t bytes = 0;
    bool damaged = false;  // a data fault, not only a write that failed
};

// Decodes member `i` into its file (or standard output); the engine's result in *r
// (SUCCESS when the output failed around good data), what came of the member, and in
// `shown` its path for messages.
static MemberOutcome WriteMember(ExtractRun* run, int i, const MemberInfo& m, uint16_t* r,
                                 std::string* shown)
{
    const ExtractOptions& o = *run->o;
    *r = SUCCESS;
    *shown = DisplayName(m.name);
    s_ui.writeErrno = 0;
    if (o.toStdout) {
        *r = ArchiveExtractToFile(i, (PortHandle)STDOUT_FILENO);
        return EngineOutcome(*r);
    }
    Placement place;
    MemberOutcome placed = Place(&run->folders, m, o, &run->taken, &place);
    if (std::string(placed.result) != "ok")
        return placed;
    *shown = place.shown;
    SafeOutput out;
    OutputProblem problem;
    OutputStart start = OutputBegin(&out, place.dirFd, place.name, run->rules, &problem);
    if (start != OUTPUT_READY) {
        ClearProgress();
        return ReportOutput(place.shown, start, problem);
    }
    *r = ArchiveExtractToFile(i, (PortHandle)out.fd);
    if (*r != SUCCESS) {
        OutputAbandon(&out);
        return EngineOutcome(*r);
    }
    PortSetDosTime((PortHandle)out.fd, m.date, m.time);
    if (!OutputCommit(&out, false, &problem)) {  // the data was good: the stream stays in step
        ClearProgress();
        return OutputFailed(place.shown, problem);
    }
    ToolVerboseLine("Extracted " + ShowName(place.shown));
    return MemberOutcome{};
}

// Extracts the chosen members in stream order, writing their records.
static void ExtractChosen(ExtractRun* run, const std::string& archive,
                          const std::vector<int>& chosen)
{
    const ExtractOptions& o = *run->o;
    for (size_t c = 0; c < chosen.size(); c++) {
        int i = chosen[c];
        MemberInfo m = Member(i);
        if (NamesFolder(m)) {  // decoded with the next member's data, if it has any
            run->folderMembers++;
            MemberOutcome made = o.toStdout ? MemberOutcome{} : MakeFolder(&run->folders, m, o);
            run->errors += std::string(made.result) == "ok" ? 0 : 1;
            MemberRecord(archive, m, made, o.toStdout || o.flat ? "" : DisplayName(m.name));
            continue;
        }
        ProgressLabel(&s_ui.bar, DisplayName(m.name));
        uint16_t r;
        std::string shown;
        MemberOutcome outcome = WriteMember(run, i, m, &r, &shown);
        std::string result = outcome.result;
        if (r != SUCCESS)
            Fail(shown, r);
        if (result == "ok") {
            run->written++;
            run->bytes += (uint64_t)std::max<int32_t>(m.size, 0);
        } else if (result == "failed") {
            run->errors++;
            run->damaged |= DataFault(outcome);
        }
        MemberRecord(archive, m, outcome, result == "failed" || o.toStdout ? "" : shown);
        if (StillInStep(r))
            continue;
        if (r == CANTWRITEIT && c + 1 < chosen.size()) {
            // Writing failed, the data did not: start over and skip to the next member.
            ArchiveClose();
            if (OpenArchive(archive))
                continue;
        } else if (c + 1 < chosen.size()) {
            ToolError(archive, "stream out of step",
                      std::to_string(chosen.size() - c - 1) + " members not extracted");
        }
        SkippedRecords(archive, chosen, c + 1);
        break;
    }
}

static int Extract(const std::string& archive, const ExtractOptions& o)
{
    ExtractRun run;
    run.o = &o;
    run.rules.policy = PolicyOf(o);
    for (unsigned v = 1;; v++) {
        FileId id;
        if (!FileIdOf(v == 1 ? archive : MvVolumePath(archive, v), &id))
            break;
        run.rules.inputs.push_back(id);
    }
    // The archive first, so that a missing one leaves no destination folder behind.
    if (!OpenArchive(archive))
        return InputRecord(archive, s_ui.openKind, 0, EXIT_DATA);
    OutputProblem problem;
    int root = -1;
    if (!o.toStdout && (root = OpenFolder(o.dir, true, &problem)) < 0) {
        ToolError(o.dir, problem.happened, problem.cause);
        ArchiveClose();
        return InputRecord(archive, "archive", 0, EXIT_DATA);
    }
    MemberSelection selection = SelectionFrom(o.names);
    std::vector<int> chosen = Choose(&selection);
    run.taken.keepBoth = o.keepBoth;
    run.folders.root = root;
    ExtractChosen(&run, archive, chosen);
    if (!run.errors && !NothingLeftUnread(archive)) {
        run.errors++;
        run.damaged = true;
    }
    ClearProgress();
    ArchiveClose();
    FolderChainClose(&run.folders);
    if (root >= 0)
        close(root);
    int unmatched = ReportUnmatched(selection);
    if (!o.toStdout)
        ToolSummary(ExtractedLine(run.written, (int)chosen.size() - run.folderMembers, o.dir,
                                  run.bytes));
    return InputRecord(archive, run.damaged ? "damaged" : "archive", (int)chosen.size(),
                       Finish(run.errors, unmatched));
}

// The --json records of mvarc a: a member record for each file stored (path: the file read)
// or skipped, then the archive's.
static void CreatedRecords(const std::string& archive, const CreateReport& report, int exitCode)
{
    if (!g_tool.json)
        return;
    auto info = [](const MvHeaderEntry& e) {
        MemberInfo m{};
        m.name = e.name.c_str();
        m.size = e.size;
        m.date = e.date;
        m.time = e.time;
        return m;
    };
    for (const CreateReport::File& k : report.skipped)  // named as on the host: not storable
        MemberLine(archive, k.entry.name, info(k.entry), MemberOutcome{"skipped", "name", k.why},
                   k.path);
    for (const CreateReport::File& in : report.stored)
        MemberRecord(archive, info(in.entry), MemberOutcome{}, in.path);
    s_ui.archiveBytes = report.bytes;
    InputRecord(archive, "archive", (int)report.stored.size(), exitCode);
}

// A later volume of a set whose first volume lies beside it is read with that one: said
// and passed over, with its record.
static bool LaterVolume(const std::string& path)
{
    unsigned number;
    std::string first = LaterVolumeOf(path, &number);
    if (first.empty())
        return false;
    ToolNotice(path, "passed over", "volume " + std::to_string(number) + " of " +
                                        ShowName(first) + ", read with it");
    std::error_code ec;
    s_ui.archiveBytes = (uint64_t)fs::file_size(path, ec);
    InputRecord(path, "volume", 0, EXIT_OK);
    return true;
}

// Digits, then k or M; false for anything else or a size outside 3 bytes to 4 GiB - 1.
static bool ParseSize(const std::string& text, uint64_t* size)
{
    const uint64_t largest = 0xFFFFFFFFull;
    const size_t maxDigits = 10;  // ten digits times 2^20 still fit in 64 bits
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        digits++;
    std::string unit = text.substr(digits);
    uint64_t scale = unit.empty()                 ? 1
                     : unit == "k" || unit == "K" ? 1024
                     : unit == "m" || unit == "M" ? 1024 * 1024
                                                  : 0;
    if (digits == 0 || digits > maxDigits || scale == 0)
        return false;
    *size = std::stoull(text.substr(0, digits)) * scale;
    return *size >= 3 && *size <= largest;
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
        sub->add_option("ARCHIVE", archive,
                        "The archive (its first volume), or a quoted wildcard pattern naming "
                        "several");
        sub->add_option("MEMBER", names, "Members to take (all when none is named)");
    }
    for (CLI::App* sub : {list, test, extract})
        ToolAddJson(sub);
    InputSwitches inputSwitches;
    for (CLI::App* sub : {list, test, extract})
        AddInputSwitches(sub, &inputSwitches);
    AddExtractSwitches(extract, &x);
    extract->add_flag("--flat", x.flat,
                      "Drop the members' directories (a name taken twice is refused)");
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
    ToolAddJson(add);
    bool createAlways = false;
    add->add_flag("-o,--overwrite", createAlways,
                  "Replace an existing archive that is read-only (a symbolic link is never "
                  "replaced)");

    int code;
    if (!ToolParse(&app, argc, argv, &code))
        return code;
    s_ui.interactive = isatty(0) && isatty(2);

    if (list->parsed() || test->parsed() || extract->parsed()) {
        if (!inputSwitches.recursive.empty() && !archive.empty())
            names.insert(names.begin(), archive);  // with --recursive every word is a member
        std::vector<std::string> archives;
        if (!ExpandInputs(inputSwitches.recursive.empty() ? archive : "", "ARCHIVE", inputSwitches,
                          &archives))
            return ToolFinish(EXIT_USAGE);
        x.names = names;
        int code = EXIT_OK;
        for (const std::string& a : archives)
            code = WorseExit(code, LaterVolume(a)   ? EXIT_OK
                                   : list->parsed() ? List(a, names)
                                   : test->parsed() ? Test(a, names)
                                                    : Extract(a, x));
        return ToolFinish(code);
    }
    if (!volumeText.empty() && !ParseSize(volumeText, &create.volumeSize)) {
        ToolError("volume size", "not usable",
                  "a number of bytes from 3 to 4 GiB - 1, optionally followed by k or M");
        return EXIT_USAGE;
    }
    create.policy = createAlways ? OVERWRITE_ALWAYS : OVERWRITE_REPLACE;
    CreateReport report;
    int created = CreateArchive(create, &report);
    CreatedRecords(create.archive, report, created);
    return ToolFinish(created);
}
