// Listing, testing and extracting a payload.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "codec/explode.h"
#include "port/cp1252.h"
#include "port/file_port.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/payload.h"
#include "setup/core/formats/script.h"
#include "tools/common/json_lines.h"
#include "tools/common/member_selection.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/common/progress.h"
#include "tools/common/switches.h"
#include "tools/setuppack/setuppack.h"

namespace {

constexpr int NO_SIZE = -1;
constexpr uint32_t READ_CHUNK = 0xFFFF;  // the payload reader's largest read
// Where the file port keeps the hidden, system and archive bits (as Wine does).
constexpr char DOS_ATTRIBUTE_NAME[] = "user.DOSATTRIB";

// Where a member's data goes while it is decoded: a file, standard output or nowhere (t).
struct MemberSink {
    PayloadReader* payload = nullptr;  // the payload the member is read from
    SafeOutput* out = nullptr;         // null: counted only
    uint64_t bytes = 0;
    bool failed = false;
    OutputProblem problem;
};

unsigned ReadFromMember(uint8_t* buffer, unsigned size, void* context)
{
    auto* sink = static_cast<MemberSink*>(context);
    return PayloadRead(sink->payload, buffer, (uint16_t)(size > READ_CHUNK ? READ_CHUNK : size),
                       nullptr);
}

unsigned WriteToSink(const uint8_t* buffer, unsigned size, void* context)
{
    auto* sink = static_cast<MemberSink*>(context);
    if (sink->failed)
        return 0;
    if (sink->out && !OutputWrite(sink->out, buffer, size, &sink->problem)) {
        sink->failed = true;
        return 0;
    }
    sink->bytes += size;
    return size;
}

bool IsPacked(const char* name)
{
    size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '_';
}

// Decodes member `index` of the sink's payload into the sink, exploding it when asked. An
// error text, or null.
const char* DecodeMember(int index, bool explode, MemberSink* sink)
{
    PayloadReader* payload = sink->payload;
    int handle = PayloadOpenMemberAt(payload, index);
    if (handle < 0)
        return "cannot seek to the member's data";
    const char* problem = nullptr;
    if (explode) {
        static uint8_t work[EXPLODE_WORK_SIZE];
        int result = Explode(ReadFromMember, WriteToSink, work, sink);
        if (sink->failed)
            problem = "";  // the sink's own problem
        else if (PayloadReadFailed(payload))
            problem = "archive ends early (truncated)";
        else if (result == EXPLODE_ABORTED)
            problem = "packed stream ends before its end code";
        else if (result != EXPLODE_OK)
            problem = result == EXPLODE_BAD_DATA ? "invalid packed data" : "not an implode stream";
    } else {
        uint8_t buffer[READ_CHUNK];
        uint16_t n;
        while (!sink->failed && (n = PayloadRead(payload, buffer, sizeof buffer, nullptr)) > 0)
            WriteToSink(buffer, n, sink);
        if (sink->failed)
            problem = "";
        else if (PayloadReadFailed(payload))
            problem = "archive ends early (truncated)";
    }
    PayloadCloseMember(payload, handle);
    return problem;
}

std::string FromStored(const char* stored)
{
    std::string out(std::strlen(stored) * 3 + 1, '\0');
    Utf8FromCp1252(stored, out.data(), out.size(), 0);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace

bool PayloadScriptText(PayloadReader* payload, std::string* text)
{
    int index;
    if (!PayloadFind(payload, SCRIPT_FILE_NAME, &index))
        return false;
    text->clear();  // the script is small: read it whole
    int handle = PayloadOpenMemberAt(payload, index);
    uint8_t buffer[READ_CHUNK];
    uint16_t n;
    while (handle >= 0 && (n = PayloadRead(payload, buffer, sizeof buffer, nullptr)) > 0)
        text->append((const char*)buffer, n);
    PayloadCloseMember(payload, handle);
    return handle >= 0 && !PayloadReadFailed(payload);
}

namespace {

// What the input of the run is, for its --json record.
struct InputFacts {
    const char* kind = "unreadable";  // installer, payload, not-ours, unreadable
    uint64_t bytes = 0;
};
InputFacts s_input;

bool OpenPayload(PayloadReader* payload, const std::string& file)
{
    s_input = InputFacts{};
    struct stat st;
    if (stat(file.c_str(), &st) != 0) {
        ToolError(file, "cannot open", Cause(errno));
        return false;
    }
    s_input.bytes = (uint64_t)st.st_size;
    if (!S_ISREG(st.st_mode)) {  // a payload is read by seeking: never a pipe or a device
        ToolError(file, "cannot open", Cause(S_ISDIR(st.st_mode) ? EISDIR : TOOL_ERROR_NOT_REGULAR));
        return false;
    }
    if (file.find('\\') != std::string::npos) {
        ToolError(file, "cannot open", "a backslash in the path is not supported");
        return false;
    }
    if (!PayloadOpen(payload, file.c_str())) {
        ToolError(file, "cannot read", "not a one-file installer (no payload found)");
        s_input.kind = "not-ours";
        return false;
    }
    // An installer is a program image ("MZ") with the payload behind it.
    char head[2] = {};
    FILE* f = std::fopen(file.c_str(), "rb");
    bool image = f && std::fread(head, 1, 2, f) == 2 && head[0] == 'M' && head[1] == 'Z';
    if (f)
        std::fclose(f);
    s_input.kind = image ? "installer" : "payload";
    return true;
}

int InputRecord(const std::string& file, int members, int exitCode)
{
    if (g_tool.json) {
        JsonLine line;
        JsonText(&line, "record", "input");
        JsonText(&line, "input", file);
        JsonText(&line, "kind", s_input.kind);
        JsonNumber(&line, "members", (uint64_t)members);
        JsonNumber(&line, "bytes", s_input.bytes);
        JsonNumber(&line, "exit", (uint64_t)exitCode);
        JsonEmit(line);
    }
    return exitCode;
}

// What the script in the payload says of a member: its output name and size.
struct ScriptFile {
    std::string name;  // code page 1252
    int32_t size;
};
using ScriptFiles = std::map<std::string, ScriptFile>;

int CollectName(void* context, const ScriptMember* m)
{
    if (m->valid)
        static_cast<ScriptFiles*>(context)->emplace(m->member,
                                                    ScriptFile{m->entry.fileName, m->entry.size});
    return 1;
}

ScriptFiles FilesFromScript(PayloadReader* payload)
{
    ScriptFiles files;
    std::string text;
    IniFile ini;
    if (!PayloadScriptText(payload, &text) || !IniFileFromText(&ini, text.data(), text.size()))
        return files;
    ScriptReader reader = IniFileReader(&ini);
    ForEachScriptMember(&reader, CollectName, &files);
    IniFileFree(&ini);
    return files;
}

// A member and the names and size it comes out under.
struct MemberView {
    const PayloadEntry* entry;
    bool packed;
    std::string outputStored;  // code page 1252
    int64_t outputSize;        // NO_SIZE when the script does not say
};

MemberView View(const PayloadReader* payload, int index, const ScriptFiles& files, bool raw)
{
    MemberView v{PayloadEntryAt(payload, index), false, "", NO_SIZE};
    v.packed = !raw && IsPacked(v.entry->name);
    v.outputStored = v.entry->name;
    auto it = files.find(v.entry->name);
    if (!raw && it != files.end()) {
        v.outputStored = it->second.name;
        v.outputSize = it->second.size;
    } else if (!v.packed) {
        v.outputSize = v.entry->size;
    }
    return v;
}

// The size a member will have: the script's, or the stored one when the script does not say.
uint64_t ListedSize(const MemberView& v)
{
    return v.outputSize == NO_SIZE ? v.entry->size : (uint64_t)v.outputSize;
}

// "stored", or the implode stream's literal mode and dictionary from its first two bytes.
std::string PackingText(PayloadReader* payload, int index, bool packed)
{
    if (!packed)
        return "stored";
    uint8_t head[2] = {};
    int handle = PayloadOpenMemberAt(payload, index);
    uint16_t got = handle >= 0 ? PayloadRead(payload, head, 2, nullptr) : 0;
    PayloadCloseMember(payload, handle);
    if (got < 2 || head[0] > 1 || head[1] < 4 || head[1] > 6)
        return "imploded ?";
    return std::string(head[0] ? "text" : "binary") + " " + std::to_string(64 << head[1]);
}

// The script's sizes are estimates (setup uses them for the space needed and the progress
// bar): a member that decoded whole with another size is worth a warning, not a failure.
void WarnOfSize(const MemberView& v, uint64_t bytes, const std::string& shown)
{
    if (v.outputSize != NO_SIZE && (int64_t)bytes != v.outputSize)
        ToolNotice(MemberWhat(shown), "warning",
                   "size " + Thousands(bytes) + " differs from the script's " +
                       Thousands((uint64_t)v.outputSize));
}

// A stable word for a decoding problem.
const char* ErrorCode(const char* problem)
{
    return std::strstr(problem, "truncated") || std::strstr(problem, "seek") ? "truncated"
                                                                             : "damaged";
}

// What a decoding problem makes of a member; ok when there is none.
MemberOutcome OutcomeOf(const char* problem)
{
    return problem ? Failed(ErrorCode(problem), problem) : MemberOutcome{};
}

// A member's --json record; `size` is what it decoded to (or, listed, the size it will
// have), `path` where it was written (empty when nowhere).
void MemberRecord(PayloadReader* payload, const std::string& file, int index, const MemberView& v,
                  uint64_t size, const MemberOutcome& outcome, const std::string& path = "")
{
    if (!g_tool.json)
        return;
    JsonLine line;
    JsonText(&line, "record", "member");
    JsonText(&line, "input", file);
    JsonText(&line, "name", FromStored(v.entry->name));
    JsonText(&line, "output_name", FromStored(v.outputStored.c_str()));
    if (!path.empty())
        JsonText(&line, "path", path);
    JsonNumber(&line, "size", size);
    JsonNumber(&line, "packed_size", v.entry->size);
    JsonText(&line, "date", IsoStamp(v.entry->dosDate, v.entry->dosTime));
    JsonNumber(&line, "attributes", v.entry->attributes);
    JsonText(&line, "packing", PackingText(payload, index, v.packed));
    JsonOutcome(&line, outcome);
    JsonEmit(line);
}

// The member's stored and output names as the selection sees them.
bool Chosen(MemberSelection* selection, const MemberView& v)
{
    return Selects(selection, {v.entry->name, v.outputStored});
}

int Finish(PayloadReader* payload, int failed, int unmatched)
{
    PayloadClose(payload);
    return failed ? TOOL_FAILED : unmatched ? TOOL_USAGE : TOOL_OK;
}

}  // namespace

int SetuppackList(const ReadOptions& options)
{
    PayloadReader payload;
    if (!OpenPayload(&payload, options.file))
        return InputRecord(options.file, 0, TOOL_FAILED);
    MemberSelection selection = SelectionFrom(options.names);
    ScriptFiles files = FilesFromScript(&payload);
    bool text = g_tool.verbosity > TOOL_QUIET && !g_tool.json;
    if (text)
        ToolPrint("%-14s %13s  %-14s %13s  %-11s %s\n", "Stored name", "Stored size", "Output name",
                  "Output size", "Packing", "Date");
    int listed = 0;
    uint64_t total = 0;
    for (int i = 0; i < PayloadCount(&payload); i++) {
        MemberView v = View(&payload, i, files, false);
        if (!Chosen(&selection, v))
            continue;
        listed++;
        total += ListedSize(v);
        MemberRecord(&payload, options.file, i, v, ListedSize(v), MemberOutcome{});
        if (!text)
            continue;
        std::string stored = ShowName(FromStored(v.entry->name)),
                    output = ShowName(FromStored(v.outputStored.c_str()));
        ToolPrint("%-14s %13s  %-14s %13s  %-11s %s\n", stored.c_str(),
                  Thousands(v.entry->size).c_str(), output.c_str(),
                  v.outputSize == NO_SIZE ? "?" : Thousands((uint64_t)v.outputSize).c_str(),
                  PackingText(&payload, i, v.packed).c_str(),
                  ListedStamp(v.entry->dosDate, v.entry->dosTime).c_str());
    }
    int unmatched = ReportUnmatched(selection);
    ToolSummary(ListedLine(listed, total));
    return InputRecord(options.file, listed, Finish(&payload, 0, unmatched));
}

int SetuppackTest(const ReadOptions& options)
{
    PayloadReader payload;
    if (!OpenPayload(&payload, options.file))
        return InputRecord(options.file, 0, TOOL_FAILED);
    MemberSelection selection = SelectionFrom(options.names);
    ScriptFiles files = FilesFromScript(&payload);
    int tested = 0, failed = 0;
    ProgressBar bar;
    ProgressStart(&bar, options.file, (uint64_t)PayloadCount(&payload));
    for (int i = 0; i < PayloadCount(&payload); i++) {
        MemberView v = View(&payload, i, files, false);
        if (!Chosen(&selection, v))
            continue;
        tested++;
        MemberSink sink;
        sink.payload = &payload;
        const char* problem = DecodeMember(i, v.packed, &sink);
        MemberRecord(&payload, options.file, i, v, sink.bytes, OutcomeOf(problem));
        ProgressClear(&bar);
        if (problem) {
            ToolError(MemberWhat(FromStored(v.entry->name)), "failed", problem);
            failed++;
        } else {
            WarnOfSize(v, sink.bytes, FromStored(v.entry->name));
            ToolVerboseLine("OK " + ShowName(FromStored(v.entry->name)));
        }
        ProgressUpdate(&bar, (uint64_t)i + 1);
    }
    ProgressEnd(&bar);
    int unmatched = ReportUnmatched(selection);
    ToolSummary(TestedLine(tested, failed));
    if (failed)
        s_input.kind = "damaged";
    return InputRecord(options.file, tested, Finish(&payload, failed, unmatched));
}

namespace {

// Names come from the payload, so they are refused when they could leave the folder.
bool PlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

// Hidden, system and archive bits as the file port keeps them; best effort, as not every
// file system has extended attributes.
void KeepDosAttributes(int fd, uint16_t attributes)
{
    unsigned extra = attributes & (PORT_ATTR_HIDDEN | PORT_ATTR_SYSTEM | PORT_ATTR_ARCHIVE);
    if (!extra)
        return;
    char value[16];
    std::snprintf(value, sizeof value, "0x%x", extra);
    fsetxattr(fd, DOS_ATTRIBUTE_NAME, value, std::strlen(value), 0);
}

}  // namespace

namespace {

// One extraction's state: where members go and what came of them.
struct ExtractRun {
    const ReadOptions* options;
    PayloadReader* payload;
    ScriptFiles files;
    OutputRules rules;
    int dirFd = -1;
    NamesTaken taken;
    ProgressBar bar;
    int extracted = 0, failed = 0;
    uint64_t bytes = 0;
};

// Decodes member `index` to its file (or standard output) under `name`; what came of it.
MemberOutcome WriteMember(ExtractRun* run, int index, const MemberView& v, const std::string& name,
                          uint64_t* bytes)
{
    const ReadOptions& o = *run->options;
    SafeOutput out;
    MemberSink sink;
    sink.payload = run->payload;
    sink.out = &out;
    OutputProblem problem;
    OutputStart start = OUTPUT_READY;
    const char* failure = nullptr;
    if (o.toStdout) {
        out.fd = 1;
        out.direct = true;
        failure = DecodeMember(index, v.packed, &sink);
    } else if (!PlainFileName(name)) {
        problem = {"name", "not extracted", "not a plain file name"};
        start = OUTPUT_FAILED;
    } else if ((start = OutputBegin(&out, run->dirFd, name, run->rules, &problem)) ==
               OUTPUT_READY) {
        failure = DecodeMember(index, v.packed, &sink);
        if (failure) {
            OutputAbandon(&out);
        } else {
            PortSetDosTime((PortHandle)out.fd, v.entry->dosDate, v.entry->dosTime);
            KeepDosAttributes(out.fd, v.entry->attributes);
            if (!OutputCommit(&out, v.entry->attributes & PORT_ATTR_READONLY, &problem))
                start = OUTPUT_FAILED;
        }
    }
    ProgressClear(&run->bar);
    *bytes = sink.bytes;
    if (failure && *failure) {
        ToolError(MemberWhat(name), "failed", failure);
        return Failed(ErrorCode(failure), failure);
    }
    if (failure)  // the sink's own problem
        return ReportOutput(o.toStdout ? "standard output" : name, OUTPUT_FAILED, sink.problem);
    if (start != OUTPUT_READY)
        return ReportOutput(name, start, problem);
    if (!o.raw)
        WarnOfSize(v, sink.bytes, name);
    if (!o.toStdout)
        ToolVerboseLine("Extracted " + ShowName(name));
    return MemberOutcome{};
}

// Extracts one chosen member and writes its record.
void ExtractMember(ExtractRun* run, int index, const MemberView& v)
{
    const ReadOptions& o = *run->options;
    std::string name = FromStored(v.outputStored.c_str());
    MemberOutcome outcome;
    uint64_t bytes = 0;
    ProgressClear(&run->bar);
    // A second member of a name is refused or renamed: the installer reads only the first.
    if (!o.toStdout && PlainFileName(name) && !TakeName(&run->taken, "", name, &name))
        outcome = Failed("duplicate", "an earlier member has the same name");
    else
        outcome = WriteMember(run, index, v, name, &bytes);
    std::string result = outcome.result;
    if (result == "ok") {
        run->extracted++;
        run->bytes += bytes;
    } else if (result == "failed") {
        run->failed++;
        if (outcome.code == "truncated" || outcome.code == "damaged")
            s_input.kind = "damaged";
    }
    MemberRecord(run->payload, o.file, index, v, result == "ok" ? bytes : ListedSize(v), outcome,
                 result == "failed" || o.toStdout ? "" : name);
}

}  // namespace

int SetuppackExtract(const ReadOptions& options)
{
    PayloadReader payload;
    if (!OpenPayload(&payload, options.file))
        return InputRecord(options.file, 0, TOOL_FAILED);
    ExtractRun run;
    run.options = &options;
    run.payload = &payload;
    run.files = options.raw ? ScriptFiles{} : FilesFromScript(&payload);
    run.rules.policy = PolicyOf(options);
    run.taken.keepBoth = options.keepBoth;
    FileId payloadId;
    if (FileIdOf(options.file, &payloadId))
        run.rules.inputs.push_back(payloadId);
    OutputProblem problem;
    if (!options.toStdout && (run.dirFd = OpenFolder(options.dir, true, &problem)) < 0) {
        ToolError(options.dir, problem.happened, problem.cause);
        PayloadClose(&payload);
        return InputRecord(options.file, 0, TOOL_FAILED);
    }
    MemberSelection selection = SelectionFrom(options.names);
    int chosen = 0;
    if (!options.toStdout)
        ProgressStart(&run.bar, options.file, (uint64_t)PayloadCount(&payload));
    for (int i = 0; i < PayloadCount(&payload); i++) {
        MemberView v = View(&payload, i, run.files, options.raw);
        if (!Chosen(&selection, v))
            continue;
        chosen++;
        ProgressUpdate(&run.bar, (uint64_t)i);
        ExtractMember(&run, i, v);
    }
    ProgressEnd(&run.bar);
    if (run.dirFd >= 0)
        close(run.dirFd);
    int unmatched = ReportUnmatched(selection);
    if (!options.toStdout)
        ToolSummary(ExtractedLine(run.extracted, chosen, options.dir, run.bytes));
    return InputRecord(options.file, chosen, Finish(&payload, run.failed, unmatched));
}
