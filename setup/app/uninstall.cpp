#include "setup/app/uninstall.h"

#include <windows.h>

#include <string>

#include "port/file_port.h"
#include "port/temp_file.h"
#include "setup/app/win32_machine_state.h"
#include "setup/core/install_record.h"
#include "setup/core/machine_state.h"
#include "setup/core/plan.h"
#include "setup/core/undo_plan.h"

namespace {

constexpr char NOT_EMPTY[] = "not empty";
constexpr char KEY_GONE[] = "its key is gone";
constexpr char WINDOWS_ERROR[] = "Windows error ";
constexpr char UNINSTALL_CAPTION[] = "Uninstall";
constexpr char UNINSTALL_QUESTION_HEAD[] = "Setup will undo the installation recorded in ";
constexpr char UNINSTALL_QUESTION_TAIL[] = "Undo it now?";
constexpr size_t UNINSTALL_LISTED_ACTIONS = 25;  // lines of the list a box shows

std::string Capitalized(std::string text)
{
    if (!text.empty())
        CharUpperBuffA(&text[0], 1);
    return text;
}

// The question before an interactive uninstall: what will be removed, restored and kept.
bool AskToUndo(const UndoPlan& plan, const char* record)
{
    std::string text = std::string(UNINSTALL_QUESTION_HEAD) + record + ":\n\n";
    size_t listed = 0;
    for (const UndoAction& a : plan.actions)
        if (a.kind != UNDO_REMOVE_COPY && listed++ < UNINSTALL_LISTED_ACTIONS)
            text += UndoActionText(a) + "\n";
    if (listed > UNINSTALL_LISTED_ACTIONS)
        text += "... and " + std::to_string(listed - UNINSTALL_LISTED_ACTIONS) + " more\n";
    text += std::string("\n") + UNINSTALL_QUESTION_TAIL;
    return MessageBoxA(nullptr, text.c_str(), UNINSTALL_CAPTION,
                       MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL) == IDYES;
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
        HKEY h = OpenRegistryKey(a.path, KEY_SET_VALUE);
        if (!h)
            return Kept(KEY_GONE);
        LONG e = a.removes ? RegDeleteValueA(h, a.key.c_str())
                           : RegSetValueExA(h, a.key.c_str(), 0, REG_SZ, (const BYTE*)a.value.c_str(),
                                            (DWORD)a.value.size() + 1);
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

// The uninstall's log: one JSON object a line, appended, each on disk as it is written.
class UninstallLog {
public:
    explicit UninstallLog(const char* path)
    {
        if (path && path[0]) {
            sink_.path = path;
            return;
        }
        char temp[MAX_PATH];
        const DWORD n = GetTempPathA(sizeof temp, temp);
        if (n > 0 && n < sizeof temp)
            sink_.path = std::string(temp) + (temp[n - 1] == '\\' ? "" : "\\") + UNINSTALL_LOG_NAME;
    }
    void Line(const std::string& json) { sink_.Append(json + "\n"); }
    // The outcome logged, and shown to the person who asked for the uninstall.
    int Outcome(int exitCode, const std::string& what)
    {
        Line("{\"kind\": \"outcome\", \"exit\": " + std::to_string(exitCode) +
             ", \"what\": " + PlanJsonString(what) + "}");
        if (asks)
            MessageBoxA(nullptr, (Capitalized(what) + ".").c_str(), UNINSTALL_CAPTION,
                        MB_OK | MB_SYSTEMMODAL |
                            (exitCode == UNINSTALL_DONE ? MB_ICONINFORMATION : MB_ICONSTOP));
        return exitCode;
    }
    bool asks = false;

private:
    Win32RecordSink sink_;
};

}  // namespace

int RunUninstall(const char* recordPath, const char* logPath, bool viewerRunning, bool asks)
{
    UninstallLog log(logPath);
    log.asks = asks;
    log.Line("{\"kind\": \"uninstall\", \"record\": " + PlanJsonString(recordPath) + "}");
    if (viewerRunning)
        return log.Outcome(UNINSTALL_REFUSED, "the viewer is running");
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows)
        return log.Outcome(UNINSTALL_REFUSED, "the Windows directory is unknown");
    Win32MachineState state(windows);
    std::string text, why;
    InstallRecord record;
    if (IsLinkPath(recordPath) || !state.ReadText(recordPath, &text))
        return log.Outcome(UNINSTALL_REFUSED, "the installation record cannot be read");
    if (!ReadInstallRecord(text, &record, &why))
        return log.Outcome(UNINSTALL_REFUSED, "the installation record is refused: " + why);
    const UndoPlan plan = PlanUndo(record, &state);
    if (asks && !AskToUndo(plan, recordPath)) {
        log.asks = false;
        return log.Outcome(UNINSTALL_REFUSED, "declined: nothing was changed");
    }
    Win32UndoExecutor executor(&state);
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
    });
    const std::string what = "undid " + std::to_string(undone) + " and kept " +
                             std::to_string(kept) + " of " + std::to_string(plan.actions.size()) +
                             " actions";
    return log.Outcome(run.completed ? UNINSTALL_DONE : UNINSTALL_FAILED,
                       run.completed ? what : what + "; something failed: run it again to finish");
}
