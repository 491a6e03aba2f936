// setuppack uninstall: an installation record's undo carried out in a Wine prefix or a plain
// folder tree. Every write is a temporary file renamed over its target; nothing is removed
// that the record does not say the installation made, and nothing through a link.
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port/cp1252.h"
#include "port/file_port.h"
#include "setup/core/record/machine_state.h"
#include "setup/core/formats/registry_data.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/safe_output.h"
#include "tools/setuppack/host_registry.h"
#include "tools/setuppack/host_undo.h"

namespace {

enum UninstallExit {
    UNINSTALL_DONE = 0,
    UNINSTALL_REFUSED = 1,  // nothing changed: not a record, a prefix in use
    UNINSTALL_FAILED = 2,   // part-way: running again finishes
};
constexpr char NOT_EMPTY[] = "not empty";

class HostUndoExecutor : public UndoExecutor {
public:
    explicit HostUndoExecutor(HostMachineState* state) : s_(state) {}

    bool RemoveFile(const UndoAction& a) override
    {
        std::string host;
        if (!Place(a.path, &host))
            return Placed();
        FileState now = s_->File(a.path);
        if (!now.exists)
            return true;
        if (!SameFile(now, a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        return unlink(host.c_str()) == 0 || errno == ENOENT || Failed(host);
    }
    bool RestoreFile(const UndoAction& a) override
    {
        std::string host, copy, why;
        if (!Place(a.path, &host) || !Place(a.copy, &copy))
            return Placed();
        if (!SameFile(s_->File(a.path), a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        return CopyHostFile(copy, host, &why) || Problem(why);
    }
    bool RemoveFolder(const UndoAction& a) override
    {
        std::string host;
        if (!Place(a.path, &host))
            return Placed();
        return RemoveEmptyFolder(host);
    }
    bool SetIni(const UndoAction& a) override
    {
        std::string mapped = s_->MappedKey(a.path, a.section);
        if (!mapped.empty()) {
            UndoAction value = a;
            value.path = mapped;
            return SetRegistry(value);
        }
        std::string host, text;
        if (!Place(a.path, &host))
            return Placed();
        if (!ReadHostRegular(host, &text))
            return Failed(host);
        if (!ProfileWriteText(&text, a.section, a.key, a.value, a.removes))
            return true;
        return Write(host, text);
    }
    bool RemoveLine(const UndoAction& a) override
    {
        std::string host, text;
        if (!Place(a.path, &host))
            return Placed();
        if (!ReadHostRegular(host, &text))
            return Failed(host);
        return !IniTextRemoveLine(&text, a.section, a.key, a.value) || Write(host, text);
    }
    bool RemoveSection(const UndoAction& a) override
    {
        std::string mapped = s_->MappedKey(a.path, a.section);
        if (!mapped.empty()) {
            UndoAction key = a;
            key.path = mapped;
            return RemoveKey(key);
        }
        std::string host, text;
        if (!Place(a.path, &host))
            return Placed();
        if (!ReadHostRegular(host, &text))
            return errno == ENOENT || Failed(host);
        switch (IniTextRemoveEmptySection(&text, a.section)) {
        case SECTION_ABSENT: return true;
        case SECTION_NOT_EMPTY: return Kept(NOT_EMPTY);
        case SECTION_REMOVED: return Write(host, text);
        }
        return false;
    }
    bool RemoveIniFile(const UndoAction& a) override
    {
        std::string host, text;
        if (!Place(a.path, &host))
            return Placed();
        if (!ReadHostRegular(host, &text))
            return errno == ENOENT || Failed(host);
        if (!IniTextBlank(text))
            return Kept(NOT_EMPTY);
        return unlink(host.c_str()) == 0 || Failed(host);
    }
    bool SetRegistry(const UndoAction& a) override
    {
        std::string file, key, text;
        bool regedit4;
        if (!s_->RegistryFile(a.path, &file, &key, &regedit4))
            return Problem(a.path + " has no place in this registry");
        if (!ReadHostRegular(file, &text))
            return Failed(file);
        if (!a.removes && !RegistryDataWellFormed(a.type, a.value))
            return Problem(a.path + ": not a value of type " + a.type);
        if (regedit4)
            Reg4SetValue(&text, key, a.key, a.value, a.removes, a.type);
        else if (!RegTextSetValue(&text, key, a.key, a.value, a.removes, a.type))
            return Kept("its key is gone");
        return Write(file, text, a.expect);
    }
    bool RemoveKey(const UndoAction& a) override
    {
        std::string file, key, text;
        bool regedit4;
        if (!s_->RegistryFile(a.path, &file, &key, &regedit4))
            return Problem(a.path + " has no place in this registry");
        if (!ReadHostRegular(file, &text))
            return Failed(file);
        switch (regedit4 ? Reg4RemoveKey(&text, key) : RegTextRemoveKey(&text, key)) {
        case KEY_ABSENT: return true;
        case KEY_NOT_EMPTY: return Kept(NOT_EMPTY);
        case KEY_REMOVED: return Write(file, text, a.expect);
        }
        return false;
    }
    // A plain tree's registration file once it holds no entry, its menu folder once empty.
    bool RemoveStore(const UndoAction& a) override
    {
        MachineStore store;
        const std::string host = MachineStoreNamed(a.path, &store) ? s_->StorePath(store) : "";
        if (host.empty())
            return true;
        if (store == STORE_MENU)
            return RemoveEmptyFolder(host);
        std::string text;
        struct stat st;
        if (lstat(host.c_str(), &st) != 0)
            return errno == ENOENT || Failed(host);
        if (!S_ISREG(st.st_mode))
            return Kept(UNDO_CHANGED_SINCE);
        if (!ReadHostRegular(host, &text))
            return Failed(host);
        if (Reg4HasEntries(text))
            return Kept(NOT_EMPTY);
        return unlink(host.c_str()) == 0 || Failed(host);
    }
    // Not over DDE: Wine's Program Manager server removes a group with everything in it, and
    // an item from whichever group it last heard of. The shortcut and the group's folder
    // (once empty) are removed here instead.
    bool DeleteItem(const UndoAction& a) override
    {
        std::string host = s_->MenuPath(a.path, a.key);
        if (host.empty())
            return Problem(a.key + " has no place in the menu");
        const FileState now = s_->ProgmanItem(a.path, a.key);
        if (now.exists && !a.expect.checksum.empty() && !SameFile(now, a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        return unlink(host.c_str()) == 0 || errno == ENOENT || Failed(host);
    }
    bool DeleteGroup(const UndoAction& a) override
    {
        std::string host = s_->MenuPath(a.path, "");
        if (host.empty())
            return Problem(a.path + " has no place in the menu");
        return RemoveEmptyFolder(host);
    }
    // The record is the file read, whatever its header names.
    bool RemoveRecord(const UndoAction&) override
    {
        return unlink(record_.c_str()) == 0 || errno == ENOENT || Failed(record_);
    }
    bool ReduceRecord(const UndoAction& a) override
    {
        std::string text;
        return (ReadHostRegular(record_, &text) && text == a.value) || Write(record_, a.value);
    }
    bool WriteJournal(const std::string& text) override
    {
        std::string why;
        return !journal_.empty() && WriteHostFile(journal_, text, 0, nullptr, &why);
    }
    bool RemoveJournal() override
    {
        return journal_.empty() || unlink(journal_.c_str()) == 0 || errno == ENOENT;
    }
    std::string journal_;  // its host path; "" for none
    std::string record_;   // the host path of the record read

private:
    // After Place failed: true when the thing is kept (a link stands there), false when the
    // undo failed.
    bool Placed() const { return result == "kept"; }
    bool Place(const std::string& path, std::string* host)
    {
        std::string why;
        if (s_->target().Resolve(path, host, &why))
            return true;
        // A link where the installation left a file or folder: it did not make that.
        if (why.find("link") != std::string::npos) {
            Kept(UNDO_CHANGED_SINCE);
            return false;
        }
        return Problem(Utf8Text(path) + " " + why);
    }
    bool RemoveEmptyFolder(const std::string& host)
    {
        struct stat st;
        if (lstat(host.c_str(), &st) != 0)
            return true;
        if (!S_ISDIR(st.st_mode))
            return Kept(UNDO_CHANGED_SINCE);
        if (rmdir(host.c_str()) == 0)
            return true;
        return errno == ENOTEMPTY || errno == EEXIST ? Kept(NOT_EMPTY) : Failed(host);
    }
    // The text as the file's, written only where it differs: a file left as it was keeps
    // its date. A text that is again the file's as it was before (given as `before`, with
    // its checksum) gets that date back too.
    bool Write(const std::string& host, const std::string& text,
               const FileState& before = FileState())
    {
        std::string why, now;
        if (ReadHostRegular(host, &now) && now == text)
            return true;
        struct stat st;
        int attributes = PortGetAttributes(host.c_str());
        bool ok = lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const bool asBefore = before.exists && (int64_t)text.size() == before.size &&
                              FileChecksum(text.data(), text.size()) == before.checksum;
        return (ok && WriteHostFile(host, text, attributes < 0 ? 0 : attributes, nullptr, &why,
                                    asBefore ? before.date : "")) ||
               Problem(ok ? why : ShowName(host) + " is not a regular file");
    }
    bool Kept(const char* why)
    {
        result = "kept";
        reason = why;
        return true;
    }
    bool Problem(const std::string& why)
    {
        if (result != "kept") {
            result = "failed";
            reason = why;
        }
        return false;
    }
    bool Failed(const std::string& host) { return Problem(ShowName(host) + ": " + Cause(errno)); }

    HostMachineState* s_;
};

// The target the options name: 0, or the exit code after the message.
int TakeTarget(const UninstallCommandOptions& o, HostTarget* target)
{
    if (o.winePrefix.empty() == o.root.empty()) {
        ToolError("uninstall", "needs --wine-prefix DIR or --root DIR (one of them)");
        return UNINSTALL_REFUSED;
    }
    target->form = o.root.empty() ? HOST_WINE_PREFIX : HOST_ROOT;
    target->dir = o.root.empty() ? o.winePrefix : o.root;
    if (char* absolute = realpath(target->dir.c_str(), nullptr)) {
        target->dir = absolute;
        std::free(absolute);
    }
    struct stat st;
    if (target->form != HOST_WINE_PREFIX)
        return 0;
    if (stat((target->dir + "/drive_c").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ToolError(target->dir, "is not a Wine prefix", "it has no drive_c folder");
        return UNINSTALL_REFUSED;
    }
    if (!o.dryRun && WineserverRunning(target->dir)) {
        ToolError(target->dir, "is in use by Wine",
                  "its wineserver is running; end its programs (or WINEPREFIX=" + target->dir +
                      " wineserver -k) and try again");
        return UNINSTALL_REFUSED;
    }
    return 0;
}

// The Windows path of a host path within the target's drive C: ("" for one outside it).
std::string TargetWindowsPath(const HostTarget& target, std::string host)
{
    if (!host.empty() && host[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return "";
        host = std::string(cwd) + "/" + host;
    }
    const std::string drive =
        target.dir + (target.form == HOST_WINE_PREFIX ? "/drive_c/" : "/c/");
    if (host.compare(0, drive.size(), drive) != 0)
        return "";
    std::string path = "C:\\" + host.substr(drive.size());
    for (char& c : path)
        c = c == '/' ? '\\' : c;
    char windows[1024];
    return Cp1252FromUtf8(path.c_str(), windows, sizeof windows, 0) ? windows : "";
}

// Where the journal of the undo's end is kept for the record at windowsPath: the prefix's
// temporary folder, where SETUP.EXE /u= keeps it too, or a plain tree's own folder, which
// the undo never removes; "" when it has no place.
std::string HostJournalPath(const HostTarget& target, const std::string& windowsPath)
{
    const std::string name = UndoJournalName(windowsPath);
    if (target.form != HOST_WINE_PREFIX)
        return target.dir + "/" + name;
    std::string temp = PrefixTempDirectory(target.dir), host, why;
    if (temp.empty() || !target.Resolve(temp + "\\" + name, &host, &why))
        return "";
    return host;
}

// The Windows path of the record read, by which the undo knows its copies; its host path
// where it lies outside the target's drive C: (no copy is then its own).
std::string OpenedPath(const HostTarget& target, const std::string& host)
{
    const std::string windows = TargetWindowsPath(target, host);
    return windows.empty() ? host : windows;
}

// Before anything is undone, the record says that an uninstall runs and how the names of
// its temporary files begin, so that a run after a kill knows its leftovers. A record that
// cannot take the line is undone all the same (the undo frees what the installation took).
void AppendUninstallRun(const std::string& recordHost, const InstallRecord& record)
{
    RecordRun run;
    run.kind = RECORD_RUN_UNINSTALL;
    run.by = "setuppack uninstall";
    run.temporaries = OutputTemporaryStart();
    std::string why;
    if (!AppendRecordLine(recordHost, RecordHeaderLine(run, "", "", record.language,
                                                       record.destination, record.path, {}),
                          &why))
        ToolNotice("uninstall", "note", why + ": the record does not say that this uninstall ran");
}

// The leftovers of stopped runs where the host keeps what has no Windows path (a prefix's
// registry files, a plain tree's registration file): the names the record's runs wrote ahead.
void RemoveHostLeftovers(const HostTarget& target, const InstallRecord& record)
{
    DIR* d = opendir(target.dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        for (const RecordRun& run : record.runs)
            if (TemporaryOf(run.temporaries, e->d_name))
                names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        struct stat st;
        const std::string host = target.dir + "/" + name;
        if (lstat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            unlink(host.c_str());
    }
}

// A record that is gone may have left the journal of its undo's end, read as the record.
bool ReadHostJournal(const HostTarget& target, const std::string& windowsPath,
                     InstallRecord* record)
{
    std::string text;
    const std::string journal = HostJournalPath(target, windowsPath);
    return !windowsPath.empty() && !journal.empty() && ReadHostRegular(journal, &text) &&
           ReadUndoJournal(text, windowsPath, record);
}

// The record the options name, read (or, when it is gone, the journal of its undo's end):
// 0, or the exit code after the message.
int TakeRecord(const UninstallCommandOptions& o, const HostTarget& target, InstallRecord* record,
               std::string* recordHost)
{
    // A Windows path in the target, or a path of this machine.
    std::string host = o.record, why, text;
    char windowsPath[1024];
    const bool windows = o.record.size() > 2 && o.record[1] == ':' &&
                         Cp1252FromUtf8(o.record.c_str(), windowsPath, sizeof windowsPath, 0);
    if (windows && !target.Resolve(windowsPath, &host, &why)) {
        ToolWindowsError(o.record, "cannot be placed", why);
        return UNINSTALL_REFUSED;
    }
    if (!ReadHostRegular(host, &text)) {
        const int error = errno;
        if (error == ENOENT &&
            ReadHostJournal(target, windows ? windowsPath : TargetWindowsPath(target, host),
                            record))
            return 0;
        ToolError(host, "cannot read the installation record", Cause(error));
        return UNINSTALL_REFUSED;
    }
    if (!ReadInstallRecord(text, record, &why)) {
        ToolError(host, "is refused", why);
        return UNINSTALL_REFUSED;
    }
    *recordHost = host;
    record->opened = OpenedPath(target, host);
    return 0;
}

// One step's report, written and flushed as soon as it is carried out, so that the output
// of a run that is killed shows what it got through: a JSON line, or a line for a person
// ("remove C:\APP\A.DAT: done", "C:\WINDOWS\APP.INI [S] k: kept: changed since
// installation"); a failure is also an error on standard error.
void ReportStep(const UninstallCommandOptions& o, const UndoAction& a, const UndoStep& step)
{
    if (o.json) {
        std::string line = UndoActionJson(a);
        line.pop_back();
        line += ", \"result\": " + PlanJsonString(step.result);
        if (!step.reason.empty())
            line += ", \"reason\": " + PlanJsonString(step.reason);
        ToolWrite(line + "}\n");
    } else if (g_tool.verbosity >= TOOL_NORMAL) {
        std::string line = a.kind == UNDO_KEEP     ? a.path + ": kept"
                           : a.kind == UNDO_LISTED ? UndoActionText(a)
                                                   : UndoActionText(a) + ": " + step.result;
        if (!step.reason.empty())
            line += ": " + step.reason;
        ToolWrite(Utf8Text(line) + "\n");
    }
    ToolFlush();
    if (step.result == "failed")
        ToolWindowsError(Utf8Text(UndoActionText(a)), "failed", step.reason);
}

// The summary after the last step.
void Report(const UninstallCommandOptions& o, const std::string& dir, const UndoPlan& plan,
            const UndoRunResult& run)
{
    int undone = 0, kept = 0;
    for (const UndoStep& step : run.steps) {
        undone += step.result == "done";
        kept += step.result == "kept";
    }
    if (!o.json)
        ToolSummary("Undid " + std::to_string(undone) + " and kept " + std::to_string(kept) +
                    " of " + std::to_string(plan.actions.size()) + " actions in " +
                    ShowName(dir) +
                    (run.completed ? "" : "; something failed: run it again to finish"));
}

}  // namespace

// The undo of a record read from recordHost: carried out, each step told to stepDone.
static UndoRunResult CarryOutHostUndo(const HostTarget& target, HostMachineState* state,
                               const std::string& recordHost, const InstallRecord& record,
                               const UndoPlan& plan, const UndoStepDone& stepDone)
{
    if (!recordHost.empty()) {
        AppendUninstallRun(recordHost, record);
        RemoveHostLeftovers(target, record);
    }
    HostUndoExecutor executor(state);
    executor.journal_ = HostJournalPath(target, record.path);
    executor.record_ = recordHost;
    return CarryOutUndo(plan, &executor, stepDone);
}

bool UndoHostRecord(const HostTarget& target, const std::string& record, UndoPlan* plan,
                    UndoRunResult* run, std::string* problem, const UndoStepDone& stepDone,
                    bool lastRunOnly)
{
    std::string text;
    InstallRecord parsed;
    if (!ReadHostRegular(record, &text)) {
        *problem = ShowName(record) + ": " + Cause(errno);
        return false;
    }
    if (!ReadInstallRecord(text, &parsed, problem))
        return false;
    parsed.opened = OpenedPath(target, record);
    HostMachineState state(target, UndoWindowsDirectory(target));
    *plan = PlanUndo(parsed, &state, lastRunOnly);
    *run = CarryOutHostUndo(target, &state, record, parsed, *plan, stepDone);
    return true;
}

int SetuppackUninstall(const UninstallCommandOptions& o)
{
    HostTarget target;
    InstallRecord record;
    std::string recordHost;  // "" when the journal stands for the record
    if (int code = TakeTarget(o, &target))
        return code;
    if (int code = TakeRecord(o, target, &record, &recordHost))
        return code;
    HostMachineState state(target, UndoWindowsDirectory(target));
    UndoPlan plan = PlanUndo(record, &state);
    if (o.json)
        JsonSchemaLine();
    if (o.dryRun) {
        for (const UndoAction& a : plan.actions)
            ToolWrite((o.json ? UndoActionJson(a) : Utf8Text(UndoActionText(a))) + "\n");
        return UNINSTALL_DONE;
    }
    UndoRunResult run = CarryOutHostUndo(target, &state, recordHost, record, plan,
                                         [&](size_t index, const UndoStep& step) {
                                             ReportStep(o, plan.actions[index], step);
                                         });
    Report(o, target.dir, plan, run);
    return run.completed ? UNINSTALL_DONE : UNINSTALL_FAILED;
}

std::string UndoWindowsDirectory(const HostTarget& target)
{
    return target.form == HOST_WINE_PREFIX ? "C:\\windows" : "C:\\WINDOWS";
}

int TakeRecordTarget(const UninstallCommandOptions& o, HostTarget* target)
{
    return TakeTarget(o, target);
}

int TakeInstallRecord(const UninstallCommandOptions& o, const HostTarget& target,
                      InstallRecord* record)
{
    std::string host;
    return TakeRecord(o, target, record, &host);
}
