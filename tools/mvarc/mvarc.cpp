// mvarc: list, test, extract and create Morvath archives from the command line.
// Exit codes and wording as tools/common/messages.h. A progress bar is drawn only when
// stderr is a terminal; a missing volume is asked for only when stdin is one too. Extracted
// files are written through the safe output (tools/common): nothing is replaced before a
// member has decoded and checked out, and no link below the destination is followed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "decompressor/encoder/mvenc.h"
#include "decompressor/engine/archive.h"
#include "port/path_part.h"
#include "tools/common/file_writer.h"
#include "tools/common/inputs.h"
#include "tools/common/json_lines.h"
#include "tools/common/member_selection.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/common/progress.h"
#include "tools/common/safe_output.h"
#include "tools/common/switches.h"
#include "tools/mvarc/create.h"
#include "tools/mvarc/host_paths.h"

namespace fs = std::filesystem;

enum {
    EXIT_OK = TOOL_OK,
    EXIT_USAGE = TOOL_USAGE,
    EXIT_DATA = TOOL_FAILED
};

constexpr size_t ARCHIVE_PATH_LIMIT = 507;  // the engine refuses longer volume paths

// One archive being read: what the engine's callbacks (their context), the messages and
// the records need of it.
struct ArchiveRun {
    std::string path;           // as named: the first volume
    bool interactive = false;   // a missing volume may be asked for
    bool matched = false;       // found by a pattern or --recursive, not named as it is
    int writeErrno = 0;         // errno when the engine reported CANTWRITEIT
    std::string missingVolume;  // the volume last reported missing
    uint64_t buffersRead = 0, archiveBytes = 0;
    unsigned volumes = 0;
    ProgressBar bar;
    const char* openKind = "archive";  // what the input turned out to be (--json)
};

// Progress follows the input: buffers read against the size of the volumes on disk.
static void DrawProgress(ArchiveRun* a)
{
    const uint64_t bufferBytes = 16384;  // the engine's input buffer
    ProgressUpdate(&a->bar, std::min(a->buffersRead * bufferBytes, a->archiveBytes));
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

static uint16_t OnError(void* context, uint16_t code, const char* const* path)
{
    ArchiveRun* a = static_cast<ArchiveRun*>(context);
    if (code == CANTWRITEIT)
        a->writeErrno = errno;
    if (code != ARCERR_ARCHIVE_NOT_FOUND)
        return 0;
    std::string volume = HostPath(*path);
    a->missingVolume = volume;  // kept while the volume stays missing
    if (!a->interactive)
        return 0;
    ProgressClear(&a->bar);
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
    a->missingVolume.clear();
    return 1;
}

static void OnStatus(void* context, uint16_t kind, const char*)
{
    ArchiveRun* a = static_cast<ArchiveRun*>(context);
    if (kind == STATUS_READING) {
        a->buffersRead++;
        DrawProgress(a);
    }
}

static uint16_t OnYield(void* context)
{
    DrawProgress(static_cast<ArchiveRun*>(context));
    return 1;
}

// A result code in plain words.
static std::string ResultText(const ArchiveRun& a, uint16_t code)
{
    // Past the end of its last volume the engine looks for the next one: the stream was
    // cut short.
    bool cut = code == CANTOPENSRC || code == CANTREADSRC || code == CORRUPTFILE ||
               code == CHECKSUM_FAILURE;
    if (cut && !a.missingVolume.empty())
        return a.volumes == 1 ? "archive ends early (truncated, or volume " +
                                    ShowName(a.missingVolume) + " is missing)"
                              : "volume " + ShowName(a.missingVolume) + " not found";
    switch (code) {
    case OUTOFMEMORY: return "out of memory, or the archive's header is damaged";
    case BAD_VERSION: return "made by a newer version of the format";
    case CANTOPENSRC: return "cannot open the archive";
    case CANTREADSRC: return "archive ends early (truncated)";
    case CANTWRITEIT:
        return a.writeErrno ? "cannot write: " + Cause(a.writeErrno) : std::string("cannot write");
    case CORRUPTFILE: return "damaged data (not a valid coded stream)";
    case CHECKSUM_FAILURE: return "damaged data (checksum mismatch)";
    case ABORTED_BY_YIELD: return "interrupted";
    }
    const char* name = ArchiveResultName(code);
    return name ? name : "failed";
}

static void Fail(ArchiveRun* a, const std::string& what, uint16_t code)
{
    ProgressClear(&a->bar);
    ToolError(MemberWhat(what), "failed", ResultText(*a, code));
}

// Stored names (code page 1252, backslashes) as host text with slashes.
static std::string DisplayName(const char* stored) { return WindowsToNative(stored); }

// Whether the archive's path can be opened at all; a message and a.openKind when not.
static bool UsablePath(ArchiveRun* a)
{
    const std::string& native = a->path;
    struct stat st {};
    int err = stat(native.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (err) {
        ToolError(native, "cannot open", Cause(err));
        return false;
    }
    // A pipe named on the command line is read as it comes; one a pattern found is not the
    // archive the user meant, and opening it would wait for a writer.
    if (a->matched && !S_ISREG(st.st_mode)) {
        ToolError(native, "cannot open", Cause(TOOL_ERROR_NOT_REGULAR));
        return false;
    }
    if (!S_ISFIFO(st.st_mode) && st.st_size == 0) {  // a device such as /dev/null too
        ToolError(native, "cannot read", "not a Morvath archive (empty)");
        a->openKind = "not-ours";
        return false;
    }
    if (native.find('\\') != std::string::npos || native.size() > ARCHIVE_PATH_LIMIT) {
        ToolError(native, "cannot open",
                  native.size() > ARCHIVE_PATH_LIMIT ? "path too long for the archive's volumes"
                                                     : "a backslash in the path is not supported");
        return false;
    }
    return true;
}

// Opens the archive; on failure prints why and leaves the engine closed.
static bool OpenArchive(ArchiveRun* a)
{
    a->openKind = "unreadable";
    a->archiveBytes = 0;
    a->volumes = 0;
    if (!UsablePath(a))
        return false;
    a->buffersRead = 0;
    a->missingVolume.clear();
    std::error_code ec;
    for (unsigned v = 1;; v++) {
        uintmax_t size = fs::file_size(v == 1 ? a->path : MvVolumePath(a->path, v), ec);
        if (ec)
            break;
        a->archiveBytes += size;
        a->volumes = v;
    }
    ProgressStart(&a->bar, a->path, a->archiveBytes);
    ArchiveOpenWith(EnginePath(a->path).c_str(), ArchiveCallbacks{a, OnError, OnStatus, OnYield});
    uint16_t status = ArchiveGetStatus();
    if (status != SUCCESS) {
        ProgressClear(&a->bar);
        ToolError(a->path, "cannot read",
                  status == CORRUPTFILE ? "not a Morvath archive" : ResultText(*a, status));
        a->openKind = status == CORRUPTFILE ? "not-ours" : "damaged";
        ArchiveClose();
        return false;
    }
    a->openKind = "archive";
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
static const char* ErrorCode(const ArchiveRun& a, uint16_t code)
{
    switch (code) {
    case CHECKSUM_FAILURE: return "checksum";
    case CANTOPENSRC:
    case CANTREADSRC: return "truncated";
    case CORRUPTFILE: return "damaged";
    case CANTWRITEIT: return ErrorCodeOf(a.writeErrno);
    case ABORTED_BY_YIELD: return "interrupted";
    case OUTOFMEMORY: return "memory";
    }
    return "failed";
}

// What the engine's result makes of a member.
static MemberOutcome EngineOutcome(const ArchiveRun& a, uint16_t result)
{
    return result == SUCCESS ? MemberOutcome{}
                             : Failed(ErrorCode(a, result), ResultText(a, result));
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
    JsonLine line;
    JsonText(&line, "record", "member");
    JsonText(&line, "input", archive);
    JsonText(&line, "name", name);
    if (!path.empty())
        JsonText(&line, "path", path);
    JsonNumber(&line, "size", (uint64_t)std::max<int32_t>(m.size, 0));
    JsonText(&line, "date", IsoStamp(m.date, m.time));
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
static void SkippedRecords(const std::string& archive, const std::vector<int>& chosen, size_t from)
{
    for (size_t c = from; c < chosen.size(); c++)
        MemberRecord(archive, Member(chosen[c]),
                     MemberOutcome{"skipped", "out-of-step",
                                   "not reached: the stream went out of step before it"});
}

// The input's --json record; `bytes`, the input's size (all its volumes).
static int InputRecord(const std::string& archive, const char* kind, int members, uint64_t bytes,
                       int exitCode)
{
    if (g_tool.json) {
        JsonLine line;
        JsonText(&line, "record", "input");
        JsonText(&line, "input", archive);
        JsonText(&line, "kind", kind);
        JsonNumber(&line, "members", (uint64_t)members);
        JsonNumber(&line, "bytes", bytes);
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

// The listing's lines of the chosen members (none when quiet or with --json) and their
// records; the bytes they hold.
static uint64_t ListMembers(const ArchiveRun& a, const std::vector<int>& chosen)
{
    uint64_t total = 0;
    bool text = g_tool.verbosity > TOOL_QUIET && !g_tool.json;
    if (text)
        ToolPrint("%13s  %-10s  %-5s  %s\n", "Size", "Date", "Time", "Name");
    for (int i : chosen) {
        MemberInfo m = Member(i);
        total += (uint64_t)std::max<int32_t>(m.size, 0);
        MemberRecord(a.path, m, MemberOutcome{});
        if (!text)
            continue;
        ToolPrint("%13s  %s  %s", Thousands((uint64_t)std::max<int32_t>(m.size, 0)).c_str(),
                  ListedStamp(m.date, m.time).c_str(), ShowName(DisplayName(m.name)).c_str());
        if (m.commentLength)
            ToolPrint("  (%s)", ShowName(WindowsToText(m.comment)).c_str());
        ToolPrint("\n");
    }
    return total;
}

static int List(ArchiveRun* a, const std::vector<std::string>& names)
{
    if (!OpenArchive(a))
        return InputRecord(a->path, a->openKind, 0, a->archiveBytes, EXIT_DATA);
    ProgressEnd(&a->bar);  // the listing needs no bar
    MemberSelection selection = SelectionFrom(names);
    std::vector<int> chosen = Choose(&selection);
    uint64_t all = 0;
    for (int i = 0; i < ArchiveGetMemberCount(); i++)
        all += (uint64_t)std::max<int32_t>(Member(i).size, 0);
    uint64_t total = ListMembers(*a, chosen);
    ArchiveClose();
    int unmatched = ReportUnmatched(selection);
    // One coded stream serves every member: the ratio is the whole archive's.
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1f%%",
                  all ? 100.0 * (double)a->archiveBytes / (double)all : 100.0);
    ToolSummary(ListedLine((int)chosen.size(), total) + "; archive " + Thousands(a->archiveBytes) +
                " bytes in " + Counted(a->volumes, "volume", "volumes") + ", " + ratio +
                " of all members");
    return InputRecord(a->path, "archive", (int)chosen.size(), a->archiveBytes,
                       Finish(0, unmatched));
}

// After the last member only the stream's padding may follow: more is coded data that the
// member table does not reach (a member or a size lost from a damaged header). Called once
// every member has been decoded; false after saying so.
static bool NothingLeftUnread(ArchiveRun* a)
{
    const uint64_t padding = 4;  // the end of the code and its padding, at the most
    uint64_t stream = a->archiveBytes - 2 * (uint64_t)(a->volumes - 1);
    uint64_t taken = ArchiveStreamBytesTaken();
    if (ArchiveGetNextIndex() < ArchiveGetMemberCount() || a->volumes == 0 ||
        taken + padding >= stream)
        return true;
    ProgressClear(&a->bar);
    ToolError(a->path, "damaged",
              "coded data left after the last member (" + Thousands(stream - taken) +
                  " bytes that the member table does not reach)");
    return false;
}

// After a failure the stream is in step only when the member was decoded to its end.
static bool StillInStep(uint16_t result) { return result == SUCCESS || result == CHECKSUM_FAILURE; }

// Tests the chosen members in stream order, writing their records; the failures.
static int TestChosen(ArchiveRun* a, const std::vector<int>& chosen, int* tested)
{
    int errors = 0;
    for (size_t c = 0; c < chosen.size(); c++) {
        MemberInfo m = Member(chosen[c]);
        ProgressLabel(&a->bar, DisplayName(m.name));
        uint16_t r = ArchiveTest(chosen[c]);
        ++*tested;
        MemberRecord(a->path, m, EngineOutcome(*a, r));
        if (r == SUCCESS) {
            ToolVerboseLine("OK " + ShowName(DisplayName(m.name)));
            continue;
        }
        Fail(a, DisplayName(m.name), r);
        errors++;
        if (!StillInStep(r)) {
            if (c + 1 < chosen.size())
                ToolError(a->path, "stream out of step",
                          std::to_string(chosen.size() - c - 1) + " members not tested");
            SkippedRecords(a->path, chosen, c + 1);
            break;
        }
    }
    return errors;
}

static int Test(ArchiveRun* a, const std::vector<std::string>& names)
{
    if (!OpenArchive(a))
        return InputRecord(a->path, a->openKind, 0, a->archiveBytes, EXIT_DATA);
    MemberSelection selection = SelectionFrom(names);
    std::vector<int> chosen = Choose(&selection);
    int tested = 0;
    int errors = TestChosen(a, chosen, &tested);
    if (!errors && !NothingLeftUnread(a))
        errors++;
    ProgressClear(&a->bar);
    ArchiveClose();
    int unmatched = ReportUnmatched(selection);
    ToolSummary(TestedLine(tested, errors));
    return InputRecord(a->path, errors ? "damaged" : "archive", tested, a->archiveBytes,
                       Finish(errors, unmatched));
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
        bool named = IsPathStep(part.data(), part.size());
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

// A member handed to the file writer: what is said of it waits for its file's result.
struct QueuedMember {
    MemberInfo m;
    std::string shown;  // relative path for messages
    uint16_t result;    // the engine's
    // The engine's outcome and its failure, worded when the member ended: the words
    // depend on the input's state at that moment.
    MemberOutcome decoded;
    std::string failure;
};

// A folder handle the chain let go of, kept open until the files begun before are written.
struct RetiredFolder {
    int fd;
    size_t filesBefore;
};

// One extraction's state: where members go and what came of them. Files are written on
// the writer's thread while the next members decode; everything said of a member (its
// messages and record) still comes in member order, from this thread.
struct ExtractRun {
    ArchiveRun* archive;
    const ExtractOptions* o;
    OutputRules rules;
    FolderChain folders;
    NamesTaken taken;
    int errors = 0, written = 0, folderMembers = 0;
    uint64_t bytes = 0;
    bool damaged = false;  // a data fault, not only a write that failed
    std::unique_ptr<FileWriter> writer;
    std::deque<QueuedMember> queued;  // begun in the writer, results not yet taken
    size_t filesBegun = 0, filesTaken = 0;
    std::vector<int> retired;  // the chain's folders left since the last look
    std::vector<RetiredFolder> closing;
};

// What went wrong in the engine's words ("" on success), as the input stands now.
static std::string FailureText(const ArchiveRun& a, uint16_t r)
{
    return r == SUCCESS ? std::string() : ResultText(a, r);
}

// Counts and records what came of a member, saying first the engine's failure if any.
static void Account(ExtractRun* run, const MemberInfo& m, const MemberOutcome& outcome,
                    const std::string& failure, const std::string& shown)
{
    std::string result = outcome.result;
    if (!failure.empty()) {
        ProgressClear(&run->archive->bar);
        ToolError(MemberWhat(shown), "failed", failure);
    }
    if (result == "ok") {
        run->written++;
        run->bytes += (uint64_t)std::max<int32_t>(m.size, 0);
    } else if (result == "failed") {
        run->errors++;
        run->damaged |= DataFault(outcome);
    }
    MemberRecord(run->archive->path, m, outcome,
                 result == "failed" || run->o->toStdout ? "" : shown);
}

// What came of a member whose file the writer had: the output's problem, else the data's,
// else the commit's.
static MemberOutcome WrittenOutcome(ExtractRun* run, const QueuedMember& q, const WrittenFile& w)
{
    MemberOutcome outcome;
    if (w.start != OUTPUT_READY || (q.result == SUCCESS && !w.committed)) {
        ProgressClear(&run->archive->bar);
        outcome =
            ReportOutput(q.shown, w.start == OUTPUT_READY ? OUTPUT_FAILED : w.start, w.problem);
    }
    if (q.result != SUCCESS)
        return q.decoded;
    if (w.committed)
        ToolVerboseLine("Extracted " + ShowName(q.shown));
    return outcome;
}

// Says what came of the members whose files are written, in member order (with `all`,
// waiting for every one), and closes the folders no file on its way needs any more.
static void TakeWritten(ExtractRun* run, bool all)
{
    for (int fd : run->retired)
        run->closing.push_back(RetiredFolder{fd, run->filesBegun});
    run->retired.clear();
    // Folders left behind stay open only so many at a time (a tree of one file a folder
    // would run out of handles): past that, wait for the writer.
    const size_t foldersHeldOpen = 64;
    all = all || run->closing.size() > foldersHeldOpen;
    WrittenFile w;
    while (run->writer && run->writer->Take(&w, all)) {
        QueuedMember q = std::move(run->queued.front());
        run->queued.pop_front();
        run->filesTaken++;
        Account(run, q.m, WrittenOutcome(run, q, w), q.failure, q.shown);
    }
    auto done = [&](const RetiredFolder& f) { return f.filesBefore <= run->filesTaken; };
    for (const RetiredFolder& f : run->closing)
        if (done(f))
            close(f.fd);
    run->closing.erase(std::remove_if(run->closing.begin(), run->closing.end(), done),
                       run->closing.end());
}

// Makes the folder a member names (none with --flat).
static MemberOutcome MakeFolder(ExtractRun* run, const MemberInfo& m)
{
    bool folderOnly = false;
    std::vector<std::string> parts = RelativeParts(m.name, &folderOnly);
    OutputProblem problem;
    if (!run->o->flat && FolderChainEnter(&run->folders, parts, &problem) < 0)
        return OutputFailed(DisplayName(m.name), problem);
    ToolVerboseLine("Made the folder " + ShowName(DisplayName(m.name)));
    return MemberOutcome{};
}

// Finds the member's place; not ok, after a message, when it has none. What is said of the
// members before it comes first.
static MemberOutcome Place(ExtractRun* run, const MemberInfo& m, Placement* place)
{
    const ExtractOptions& o = *run->o;
    bool folderOnly = false;
    std::vector<std::string> parts = RelativeParts(m.name, &folderOnly);
    if (parts.empty()) {
        TakeWritten(run, true);
        ToolError(MemberWhat(DisplayName(m.name)), "not extracted",
                  "the name holds no file name");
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
    if (run->taken.names.count(folder + name))
        TakeWritten(run, true);  // what is said of a name met before follows the members before
    if (!TakeName(&run->taken, folder, name, &chosen))
        return Failed("duplicate", "an earlier member has the same name");
    OutputProblem problem;
    place->dirFd = FolderChainEnter(&run->folders, parts, &problem);
    place->name = chosen;
    place->shown = folder + chosen;
    if (place->dirFd >= 0)
        return MemberOutcome{};
    TakeWritten(run, true);
    return OutputFailed(place->shown, problem);
}

// The engine's data for the file on its way to the writer.
static bool ToWriter(void* writer, const uint8_t* data, uint32_t size)
{
    static_cast<FileWriter*>(writer)->Data(data, size);
    return true;
}

// Decodes member `i` into a file of the writer's at its place; the engine's result. A
// member that ends the run is said before anything that follows.
static uint16_t WriteToPlace(ExtractRun* run, int i, const MemberInfo& m, const Placement& place)
{
    run->writer->Begin(place.dirFd, place.name, m.date, m.time,
                       (uint64_t)std::max<int32_t>(m.size, 0));
    run->filesBegun++;
    uint16_t r = ArchiveExtractToSink(i, ToWriter, run->writer.get());
    run->writer->End(r == SUCCESS);
    const ArchiveRun& a = *run->archive;
    run->queued.push_back(QueuedMember{m, place.shown, r, EngineOutcome(a, r), FailureText(a, r)});
    TakeWritten(run, !StillInStep(r));
    return r;
}

// A member that names a folder only: the folder is made (decoded with the next member's
// data, if it has any).
static void FolderMember(ExtractRun* run, const MemberInfo& m)
{
    const ExtractOptions& o = *run->o;
    run->folderMembers++;
    TakeWritten(run, true);
    MemberOutcome made = o.toStdout ? MemberOutcome{} : MakeFolder(run, m);
    run->errors += std::string(made.result) == "ok" ? 0 : 1;
    MemberRecord(run->archive->path, m, made, o.toStdout || o.flat ? "" : DisplayName(m.name));
}

// Extracts one member; the engine's result (SUCCESS when the member was not decoded).
static uint16_t ExtractOne(ExtractRun* run, int i)
{
    MemberInfo m = Member(i);
    ProgressLabel(&run->archive->bar, DisplayName(m.name));
    if (run->o->toStdout) {
        run->archive->writeErrno = 0;  // the engine's own writes: the file writer reports its own
        uint16_t r = ArchiveExtractToFile(i, (PortHandle)STDOUT_FILENO);
        Account(run, m, EngineOutcome(*run->archive, r), FailureText(*run->archive, r),
                DisplayName(m.name));
        return r;
    }
    Placement place;
    MemberOutcome placed = Place(run, m, &place);
    if (std::string(placed.result) == "ok")
        return WriteToPlace(run, i, m, place);
    Account(run, m, placed, "", DisplayName(m.name));
    return SUCCESS;
}

// Extracts the chosen members in stream order, writing their records.
static void ExtractChosen(ExtractRun* run, const std::vector<int>& chosen)
{
    ArchiveRun* a = run->archive;
    for (size_t c = 0; c < chosen.size(); c++) {
        if (NamesFolder(Member(chosen[c]))) {
            FolderMember(run, Member(chosen[c]));
            continue;
        }
        uint16_t r = ExtractOne(run, chosen[c]);
        if (StillInStep(r))
            continue;
        if (r == CANTWRITEIT && c + 1 < chosen.size()) {
            // Writing failed, the data did not: start over and skip to the next member.
            ArchiveClose();
            if (OpenArchive(a))
                continue;
        } else if (c + 1 < chosen.size()) {
            ToolError(a->path, "stream out of step",
                      std::to_string(chosen.size() - c - 1) + " members not extracted");
        }
        SkippedRecords(a->path, chosen, c + 1);
        break;
    }
    TakeWritten(run, true);
}

// The archive's volumes, which the output must never replace.
static std::vector<FileId> VolumeIds(const std::string& archive)
{
    std::vector<FileId> ids;
    for (unsigned v = 1;; v++) {
        FileId id;
        if (!FileIdOf(v == 1 ? archive : MvVolumePath(archive, v), &id))
            return ids;
        ids.push_back(id);
    }
}

static int Extract(ArchiveRun* a, const ExtractOptions& o)
{
    ExtractRun run;
    run.archive = a;
    run.o = &o;
    run.rules.policy = PolicyOf(o);
    run.rules.inputs = VolumeIds(a->path);
    // The archive first, so that a missing one leaves no destination folder behind.
    if (!OpenArchive(a))
        return InputRecord(a->path, a->openKind, 0, a->archiveBytes, EXIT_DATA);
    OutputProblem problem;
    int root = -1;
    if (!o.toStdout && (root = OpenFolder(o.dir, true, &problem)) < 0) {
        ToolError(o.dir, problem.happened, problem.cause);
        ArchiveClose();
        return InputRecord(a->path, "archive", 0, a->archiveBytes, EXIT_DATA);
    }
    MemberSelection selection = SelectionFrom(o.names);
    std::vector<int> chosen = Choose(&selection);
    run.taken.keepBoth = o.keepBoth;
    run.folders.root = root;
    if (!o.toStdout) {
        run.folders.retired = &run.retired;
        run.writer.reset(new FileWriter(run.rules));
    }
    ExtractChosen(&run, chosen);
    run.writer.reset();
    if (!run.errors && !NothingLeftUnread(a)) {
        run.errors++;
        run.damaged = true;
    }
    ProgressClear(&a->bar);
    ArchiveClose();
    run.folders.retired = nullptr;
    FolderChainClose(&run.folders);
    if (root >= 0)
        close(root);
    int unmatched = ReportUnmatched(selection);
    if (!o.toStdout)
        ToolSummary(
            ExtractedLine(run.written, (int)chosen.size() - run.folderMembers, o.dir, run.bytes));
    return InputRecord(a->path, run.damaged ? "damaged" : "archive", (int)chosen.size(),
                       a->archiveBytes, Finish(run.errors, unmatched));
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
    InputRecord(archive, "archive", (int)report.stored.size(), report.bytes, exitCode);
}

// A later volume of a set whose first volume lies beside it is read with that one: said
// and passed over, with its record.
static bool LaterVolume(const std::string& path)
{
    unsigned number;
    std::string first = LaterVolumeOf(path, &number);
    if (first.empty())
        return false;
    ToolNotice(path, "passed over",
               "volume " + std::to_string(number) + " of " + ShowName(first) + ", read with it");
    std::error_code ec;
    uint64_t bytes = fs::file_size(path, ec);
    InputRecord(path, "volume", 0, ec ? 0 : bytes, EXIT_OK);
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

// The command line: its commands and what they were given.
struct CommandLine {
    CLI::App* list = nullptr;
    CLI::App* test = nullptr;
    CLI::App* extract = nullptr;
    CLI::App* add = nullptr;
    std::string archive, volumeText;
    std::vector<std::string> names;
    ExtractOptions x;
    InputSwitches inputs;
    CreateOptions create;
    OverwriteSwitches createOverwrite;  // -o only: an archive is never kept
};

// l, t and x: one archive (or a pattern naming several), then members.
static void AddReadCommands(CLI::App* app, CommandLine* c)
{
    c->list = app->add_subcommand("l", "List the members, then the archive's size and ratio");
    c->test = app->add_subcommand("t", "Decode members and check their checksums");
    c->extract = app->add_subcommand(
        "x",
        "Extract members (an existing file is replaced unless -n; a read-only one only with -o)");
    for (CLI::App* sub : {c->list, c->test, c->extract}) {
        sub->add_option("ARCHIVE", c->archive,
                        "The archive (its first volume), or a quoted wildcard pattern naming "
                        "several");
        sub->add_option("MEMBER", c->names, "Members to take (all when none is named)");
    }
    for (CLI::App* sub : {c->list, c->test, c->extract})
        ToolAddJson(sub);
    for (CLI::App* sub : {c->list, c->test, c->extract})
        AddInputSwitches(sub, &c->inputs);
    AddExtractSwitches(c->extract, &c->x);
    c->extract->add_flag("--flat", c->x.flat,
                         "Drop the members' directories (a name taken twice is refused)");
}

static void AddCreateCommand(CLI::App* app, CommandLine* c)
{
    CreateOptions& create = c->create;
    CLI::App* add = c->add = app->add_subcommand(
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
    add->add_option("-v,--volume-size", c->volumeText,
                    "Split into volumes of this many bytes (k, M); at most 65,535 volumes");
    add->add_option("-c,--comment", create.comment, "Comment stored with every member");
    add->add_flag("--skip-unstorable", create.skipUnstorable,
                  "Skip files whose names have characters outside Windows-1252 (default: refuse)");
    add->add_flag("--remove-old-volumes", create.removeOldVolumes,
                  "Remove later volumes of an older set of the same name (default: refuse)");
    ToolAddJson(add);
    AddOverwriteSwitches(add, &c->createOverwrite,
                         "Replace an existing archive that is read-only (a symbolic link is "
                         "never replaced)",
                         false);
}

// l, t or x over every archive named; the worst of their exit codes.
static int RunReadCommand(CommandLine* c)
{
    std::vector<std::string> names = c->names;
    if (!c->inputs.recursive.empty() && !c->archive.empty())
        names.insert(names.begin(), c->archive);  // with --recursive every word is a member
    std::vector<std::string> archives;
    if (!ExpandInputs(c->inputs.recursive.empty() ? c->archive : "", "ARCHIVE", c->inputs,
                      &archives))
        return EXIT_USAGE;
    c->x.names = names;
    bool interactive = isatty(0) && isatty(2);
    int code = EXIT_OK;
    for (const std::string& path : archives) {
        g_tool.input = archives.size() > 1 ? path : "";
        ArchiveRun a;
        a.path = path;
        a.matched = path != c->archive;
        a.interactive = interactive;
        code = WorseExit(code, LaterVolume(path)   ? EXIT_OK
                               : c->list->parsed() ? List(&a, names)
                               : c->test->parsed() ? Test(&a, names)
                                                   : Extract(&a, c->x));
    }
    return code;
}

static int RunCreate(CommandLine* c)
{
    if (!c->volumeText.empty() && !ParseSize(c->volumeText, &c->create.volumeSize)) {
        ToolError("volume size", "not usable",
                  "a number of bytes from 3 to 4 GiB - 1, optionally followed by k or M");
        return EXIT_USAGE;
    }
    c->create.policy = PolicyOf(c->createOverwrite);
    CreateReport report;
    int created = CreateArchive(c->create, &report);
    CreatedRecords(c->create.archive, report, created);
    return created;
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
    CommandLine c;
    AddReadCommands(&app, &c);
    AddCreateCommand(&app, &c);
    int code;
    if (!ToolParse(&app, argc, argv, &code))
        return code;
    return ToolFinish(c.add->parsed() ? RunCreate(&c) : RunReadCommand(&c));
}
