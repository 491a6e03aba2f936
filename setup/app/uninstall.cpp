#include "setup/app/uninstall.h"

#include <windows.h>

#include <string>

#include "port/file_port.h"
#include "port/temp_file.h"
#include "setup/app/record_voice.h"
#include "setup/app/startup_checks.h"
#include "setup/app/win32_machine_state.h"
#include "setup/core/record/install_record.h"
#include "setup/core/record/machine_state.h"
#include "setup/core/plan/plan.h"
#include "setup/core/formats/registry_data.h"
#include "setup/core/resources/setup_strings.h"
#include "setup/core/record/undo_plan.h"
#include "setup/core/record/undo_text.h"
#include "setup/core/record/verify_record.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"

namespace {

constexpr char NOT_EMPTY[] = "not empty";
constexpr char KEY_GONE[] = "its key is gone";
constexpr char WINDOWS_ERROR[] = "Windows error ";
constexpr size_t UNINSTALL_LISTED_ACTIONS = 25;  // lines of the list a box shows

// An undo action in the library's words.
std::string ActionText(const RecordVoice& voice, const UndoAction& a)
{
    const UndoText words = UndoActionWords(a);
    return voice.Text(words.number, words.parts);
}

// The question before the undo: what will be removed, restored and kept.
bool AskToUndo(const RecordVoice& voice, const UndoPlan& plan, const char* record)
{
    std::string text = voice.Text(IDS_UNINSTALL_QUESTION, {record}) + "\n\n";
    size_t listed = 0;
    for (const UndoAction& a : plan.actions)
        if (a.kind != UNDO_REMOVE_COPY && UndoActionWords(a).number &&
            listed++ < UNINSTALL_LISTED_ACTIONS)
            text += ActionText(voice, a) + "\n";
    if (listed > UNINSTALL_LISTED_ACTIONS)
        text += voice.Text(IDS_UNINSTALL_MORE,
                           {std::to_string(listed - UNINSTALL_LISTED_ACTIONS)}) +
                "\n";
    text += "\n" + voice.Text(IDS_UNINSTALL_ASK);
    return voice.Box(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The status line for the undo's next action; "" when there is none or it is not shown.
std::string NextStatus(const RecordVoice& voice, const UndoPlan& plan, size_t next)
{
    if (next >= plan.actions.size() || !UndoActionWords(plan.actions[next]).number)
        return "";
    return ActionText(voice, plan.actions[next]);
}

// Where the journal of an undo's end is kept for a record: the temporary directory, which
// the undo never removes.
std::string JournalPath(const std::string& record)
{
    const std::string temp = TemporaryDirectory();
    return temp.empty() ? "" : temp + UndoJournalName(record);
}

// The undo carried out with the file, profile and registry functions. Files are replaced
// through a temporary file beside them, renamed over them once complete; nothing is removed
// through a link. The Program Manager's items and groups are removed as the Start Menu's
// shortcuts and folders (see Win32MachineState), not over DDE: Wine's server removes a
// group with everything in it, and an item from whichever group it last heard of.
class Win32UndoExecutor : public UndoExecutor {
public:
    explicit Win32UndoExecutor(Win32MachineState* state) : s_(state) {}

    bool RemoveFile(const UndoAction& a) override
    {
        const FileState now = s_->File(a.path);
        if (!now.exists)
            return true;
        if (!SameFile(now, a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        return Remove(a.path);
    }
    bool RestoreFile(const UndoAction& a) override
    {
        if (!SameFile(s_->File(a.path), a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        if (IsLinkPath(a.copy))
            return Kept(UNDO_CHANGED_SINCE);
        // The copy's bytes, times and attributes, under a temporary name, then renamed.
        char temp[MAX_PATH];
        PortHandle h = CreateTempBeside(a.path.c_str(), temp, sizeof temp);
        if (h == PORT_NO_HANDLE)
            return Failed(a.path);
        PortClose(h);
        if (!CopyFileA(a.copy.c_str(), temp, FALSE)) {
            Failed(a.copy);
            DeleteFileA(temp);
            return false;
        }
        SetFileAttributesA(a.path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!MoveFileExA(temp, a.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Failed(a.path);
            DeleteFileA(temp);
            return false;
        }
        return true;
    }
    bool RemoveFolder(const UndoAction& a) override { return RemoveEmptyFolder(a.path); }
    bool SetIni(const UndoAction& a) override
    {
        const std::string mapped = s_->MappedKey(a.path, a.section);
        if (!mapped.empty()) {
            UndoAction value = a;
            value.path = mapped;
            return SetRegistry(value);
        }
        if (IsLinkPath(a.path))
            return Kept(UNDO_CHANGED_SINCE);
        // As the installation wrote it: through the profile functions.
        if (!WritePrivateProfileStringA(a.section.c_str(), a.key.c_str(),
                                        a.removes ? nullptr : a.value.c_str(), a.path.c_str()))
            return Failed(a.path);
        IniFlushProfile();
        return true;
    }
    bool RemoveLine(const UndoAction& a) override
    {
        std::string text;
        if (!Read(a.path, &text))
            return Placed();
        return !IniTextRemoveLine(&text, a.section, a.key, a.value) || Write(a.path, text);
    }
    bool RemoveSection(const UndoAction& a) override
    {
        const std::string mapped = s_->MappedKey(a.path, a.section);
        if (!mapped.empty()) {
            UndoAction key = a;
            key.path = mapped;
            return RemoveKey(key);
        }
        std::string text;
        if (!Read(a.path, &text))
            return Placed();
        switch (IniTextRemoveEmptySection(&text, a.section)) {
        case SECTION_ABSENT: return true;
        case SECTION_NOT_EMPTY: return Kept(NOT_EMPTY);
        case SECTION_REMOVED: return Write(a.path, text);
        }
        return false;
    }
    bool RemoveIniFile(const UndoAction& a) override
    {
        std::string text;
        if (!Read(a.path, &text))
            return Placed();
        if (!IniTextBlank(text))
            return Kept(NOT_EMPTY);
        return Remove(a.path);
    }
    bool SetRegistry(const UndoAction& a) override
    {
        uint32_t type = REG_SZ;
        std::string data;
        if (!a.removes && !RegistryDataToBytes(a.type, a.value, &type, &data))
            return Problem(a.path, ERROR_INVALID_DATA);
        HKEY h = OpenRegistryKey(a.path, KEY_SET_VALUE);
        if (!h)
            return Kept(KEY_GONE);
        LONG e = a.removes ? RegDeleteValueA(h, a.key.c_str())
                           : RegSetValueExA(h, a.key.c_str(), 0, type, (const BYTE*)data.data(),
                                            (DWORD)data.size());
        RegCloseKey(h);
        if (e == ERROR_FILE_NOT_FOUND && a.removes)
            e = ERROR_SUCCESS;
        return e == ERROR_SUCCESS || Problem(a.path, e);
    }
    bool RemoveKey(const UndoAction& a) override
    {
        HKEY h = OpenRegistryKey(a.path, KEY_READ);
        if (!h)
            return true;
        DWORD keys = 0, values = 0;
        LONG e = RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                                  nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(h);
        if (e != ERROR_SUCCESS)
            return Problem(a.path, e);
        if (keys || values)
            return Kept(NOT_EMPTY);
        const size_t slash = a.path.rfind('\\');
        HKEY parent = OpenRegistryKey(a.path.substr(0, slash), KEY_WRITE);
        if (!parent)
            return Problem(a.path, ERROR_ACCESS_DENIED);
        e = RegDeleteKeyA(parent, a.path.substr(slash + 1).c_str());
        RegCloseKey(parent);
        return e == ERROR_SUCCESS || e == ERROR_FILE_NOT_FOUND || Problem(a.path, e);
    }
    bool DeleteItem(const UndoAction& a) override
    {
        const std::string path = s_->MenuPath(a.path, a.key);
        if (path.empty())
            return Problem(a.key, ERROR_PATH_NOT_FOUND);
        const FileState now = s_->ProgmanItem(a.path, a.key);
        if (now.exists && !a.expect.checksum.empty() && !SameFile(now, a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        return IsLinkPath(path) ? Kept(UNDO_CHANGED_SINCE) : Remove(path);
    }
    bool DeleteGroup(const UndoAction& a) override
    {
        const std::string path = s_->MenuPath(a.path, "");
        if (path.empty())
            return Problem(a.path, ERROR_PATH_NOT_FOUND);
        return RemoveEmptyFolder(path);
    }
    bool RemoveRecord(const UndoAction& a) override { return Remove(a.path); }
    bool ReduceRecord(const UndoAction& a) override
    {
        std::string text;
        return (s_->ReadText(a.path, &text) && text == a.value) || Write(a.path, a.value);
    }
    // The journal beside nothing of the installation's, written whole under a temporary
    // name and renamed.
    bool WriteJournal(const std::string& text) override
    {
        return !journal_.empty() && Write(journal_, text);
    }
    bool RemoveJournal() override
    {
        return journal_.empty() || DeleteFileA(journal_.c_str()) ||
               GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    std::string journal_;  // its path; "" for none

private:
    bool Remove(const std::string& path)
    {
        if (IsLinkPath(path))
            return Kept(UNDO_CHANGED_SINCE);
        const DWORD a = GetFileAttributesA(path.c_str());
        if (a == INVALID_FILE_ATTRIBUTES)
            return true;
        if (a & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(path.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
        if (DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        return Failed(path);
    }
    bool RemoveEmptyFolder(const std::string& path)
    {
        const DWORD a = GetFileAttributesA(path.c_str());
        if (a == INVALID_FILE_ATTRIBUTES)
            return true;
        if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT))
            return Kept(UNDO_CHANGED_SINCE);
        if (RemoveDirectoryA(path.c_str()))
            return true;
        const DWORD e = GetLastError();
        return e == ERROR_DIR_NOT_EMPTY ? Kept(NOT_EMPTY) : Problem(path, e);
    }
    // The text of a regular file; false when there is none (a link is kept).
    bool Read(const std::string& path, std::string* text)
    {
        if (IsLinkPath(path)) {
            Kept(UNDO_CHANGED_SINCE);
            return false;
        }
        IniFlushProfile();
        missing_ = false;
        if (s_->ReadText(path, text))
            return true;
        missing_ = GetLastError() == ERROR_FILE_NOT_FOUND;
        if (!missing_)
            Failed(path);
        return false;
    }
    // After Read failed: a missing file has nothing to undo; a link is kept.
    bool Placed() const { return missing_ || result == "kept"; }
    // The whole text in place of the file: a temporary file beside it, renamed over it once
    // complete, with the file's attributes.
    bool Write(const std::string& path, const std::string& text)
    {
        char temp[MAX_PATH];
        PortHandle h = CreateTempBeside(path.c_str(), temp, sizeof temp);
        if (h == PORT_NO_HANDLE)
            return Failed(path);
        const bool written = PortWrite(h, text.data(), (uint32_t)text.size()) == (int32_t)text.size() &&
                             FlushFileBuffers((HANDLE)h);
        PortClose(h);
        const int attributes = PortGetAttributes(path.c_str());
        if (written)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!written ||
            !MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            Failed(path);
            DeleteFileA(temp);
            if (attributes >= 0)
                PortSetAttributes(path.c_str(), (unsigned)attributes);
            return false;
        }
        if (attributes >= 0)
            PortSetAttributes(path.c_str(), (unsigned)attributes);
        return true;
    }
    void IniFlushProfile() { WritePrivateProfileStringA(nullptr, nullptr, nullptr, nullptr); }
    bool Kept(const char* why)
    {
        result = "kept";
        reason = why;
        return true;
    }
    bool Problem(const std::string& what, DWORD error)
    {
        if (result != "kept") {
            result = "failed";
            reason = what + ": " + WINDOWS_ERROR + std::to_string(error);
        }
        return false;
    }
    bool Failed(const std::string& what) { return Problem(what, GetLastError()); }

    Win32MachineState* s_;
    bool missing_ = false;
};

// A record that is gone may have left the journal of its undo's end: read as the record.
bool ReadJournal(const std::string& recordPath, Win32MachineState* state, InstallRecord* record)
{
    std::string text;
    const std::string journal = JournalPath(recordPath);
    return !journal.empty() && !IsLinkPath(journal) && state->ReadText(journal, &text) &&
           ReadUndoJournal(text, recordPath, record);
}

// Before anything is undone, the record says that an uninstall runs and how the names of
// its temporary files begin, so that a run after a kill knows its leftovers. A record that
// cannot take the line is undone all the same (the undo frees what the installation took);
// the log says so.
void AppendUninstallRun(const char* recordPath, const InstallRecord& record, RecordRunLog* log)
{
    RecordRun run;
    run.kind = RECORD_RUN_UNINSTALL;
    run.by = SETUP_RUN_BY;
    run.temporaries = TEMP_FILE_START;
    Win32RecordSink sink;  // closed before the undo rewrites or removes the record
    sink.path = recordPath;
    sink.continuesRecord = true;
    if (!sink.Append(RecordHeaderLine(run, "", "", record.language, record.destination,
                                      record.path, {})))
        log->Line("{\"kind\": \"record\", \"path\": " + PlanJsonString(recordPath) +
                  ", \"result\": \"not written\"}");
}

}  // namespace

int RunUninstall(const char* recordPath, const char* logPath, bool viewerRunning, bool asks,
                 const char* refusal, bool lastRunOnly)
{
    RecordRunLog log(logPath);
    log.Line("{\"kind\": \"uninstall\", \"record\": " + PlanJsonString(recordPath) + "}");
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    const bool windowsKnown = n > 0 && n < sizeof windows;
    Win32MachineState state(windowsKnown ? windows : "");
    // The record is read first: the person is spoken to in the installation's language.
    std::string text, why;
    InstallRecord record;
    bool read = !refusal && !IsLinkPath(recordPath) && state.ReadText(recordPath, &text);
    const DWORD readError = read ? ERROR_SUCCESS : GetLastError();
    bool parsed = read && ReadInstallRecord(text, &record, &why);
    const bool fromRecord = parsed;
    const std::string fullRecord = FullRecordPath(recordPath);
    if (!read && !refusal &&
        (readError == ERROR_FILE_NOT_FOUND || readError == ERROR_PATH_NOT_FOUND) &&
        ReadJournal(fullRecord, &state, &record)) {
        log.Line("{\"kind\": \"journal\", \"path\": " + PlanJsonString(JournalPath(fullRecord)) +
                 "}");
        read = parsed = true;
    }
    RecordVoice voice(IDS_UNINSTALL_CAPTION);
    if (asks && !voice.Load(parsed ? record.language : 0)) {
        char fixed[64];
        LoadStringA(Globals.SetupInstance, IDS_FIXED_NO_LIBRARY, fixed, sizeof fixed);
        MessageBoxA(nullptr, fixed, nullptr, MB_SYSTEMMODAL | MB_ICONSTOP);
        return log.Outcome(UNINSTALL_REFUSED, "the language library cannot be loaded");
    }
    const RecordVoice* speaks = asks ? &voice : nullptr;
    if (int code = RefuseRecordRun(&log, voice, speaks, UNINSTALL_REFUSED,
                                   {refusal, IDS_UNINSTALL_USAGE, viewerRunning, windowsKnown, read,
                                    parsed, &why, recordPath});
        code >= 0)
        return code;
    record.opened = fullRecord;  // the file read is the record, whatever its header names
    const UndoPlan plan = PlanUndo(record, &state, lastRunOnly);
    if (asks && !AskToUndo(voice, plan, recordPath))
        return log.Outcome(UNINSTALL_REFUSED, "declined: nothing was changed");
    if (fromRecord)
        AppendUninstallRun(recordPath, record, &log);
    Win32UndoExecutor executor(&state);
    executor.journal_ = JournalPath(record.path);
    if (asks) {
        voice.OpenProgress(IDS_UNINSTALL_TITLE, plan.actions.size());
        voice.Progress(0, NextStatus(voice, plan, 0));
    }
    int undone = 0, kept = 0;
    // Each action's line is on disk as soon as it is carried out: a run that is stopped
    // part-way leaves the log of what it got through.
    const UndoRunResult run = CarryOutUndo(plan, &executor, [&](size_t i, const UndoStep& step) {
        const UndoAction& a = plan.actions[i];
        // The action as the dry run of setuppack uninstall lists it, with its result.
        std::string line = "{\"kind\": \"undo\", " + UndoActionJson(a).substr(1);
        line.pop_back();
        line += ", \"result\": " + PlanJsonString(step.result);
        if (!step.reason.empty() && a.kind != UNDO_KEEP)
            line += ", \"reason\": " + PlanJsonString(step.reason);
        log.Line(line + "}");
        undone += step.result == "done";
        kept += step.result == "kept";
        voice.Progress(i + 1, NextStatus(voice, plan, i + 1));
    });
    const std::string total = std::to_string(plan.actions.size());
    const std::string what = "undid " + std::to_string(undone) + " and kept " +
                             std::to_string(kept) + " of " + total + " actions";
    if (run.completed)
        return log.Outcome(UNINSTALL_DONE, what, speaks,
                           voice.Text(IDS_UNINSTALL_DONE,
                                      {std::to_string(undone), std::to_string(kept), total}));
    size_t failed = 0;
    for (const UndoStep& step : run.steps)
        failed += step.result == "failed";
    return log.Outcome(UNINSTALL_FAILED, what + "; something failed: run it again to finish", speaks,
                       voice.Text(IDS_UNINSTALL_FAILED, {std::to_string(failed), total}));
}

int RunVerify(const char* recordPath, const char* logPath, const char* refusal)
{
    RecordRunLog log(logPath);
    log.Line("{\"kind\": \"verify\", \"record\": " + PlanJsonString(recordPath) + "}");
    if (refusal)
        return log.Outcome(VERIFY_EXIT_REFUSED, refusal);
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows)
        return log.Outcome(VERIFY_EXIT_REFUSED, "the Windows directory is unknown");
    Win32MachineState state(windows);
    std::string text, why;
    InstallRecord record;
    if (IsLinkPath(recordPath) || !state.ReadText(recordPath, &text))
        return log.Outcome(VERIFY_EXIT_REFUSED, "the installation record cannot be read");
    if (!ReadInstallRecord(text, &record, &why))
        return log.Outcome(VERIFY_EXIT_REFUSED, "the installation record is refused: " + why);
    const std::vector<VerifyFinding> findings = VerifyInstallation(record, &state);
    size_t differ = 0;
    for (const VerifyFinding& f : findings) {
        log.Line("{\"kind\": \"verified\", " + VerifyFindingJson(f).substr(1));
        differ += f.state != VERIFY_OK;
    }
    return log.Outcome(VerifyExitCode(findings),
                       "verified " + std::to_string(findings.size()) + " items: " +
                           (differ ? std::to_string(differ) + " not as installed"
                                   : std::string("all as installed")));
}
