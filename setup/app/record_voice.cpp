/*
 * Runs on an installation record speak and log through this code. RecordVoice::Load makes a folder
 * of its own in the temporary directory, takes the language library out into it, loads it and
 * publishes it in Globals.LanguageLibrary. Text, Box, OpenProgress and Progress then speak through
 * that library, and the destructor undoes all of it. RecordRunLog appends JSON lines and ends a
 * run through Outcome. RefuseRecordRun checks the refusals that every such run shares, in a fixed
 * order.
 */
#include "setup/app/record_voice.h"

#include <cstdio>

#include "compat/compat.h"
#include "langlib/wd_stat.h"
#include "setup/app/startup_checks.h"
#include "setup/bootstrap/bootstrap.h"
#include "setup/core/resources/setup_strings.h"
#include "setup/core/record/undo_text.h"
#include "setup/install/copy_engine.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/banner.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"

namespace {

constexpr char LIBRARY_FOLDER_FORMAT[] = "%s~QU%04X.TMP";  // the library's own folder
// (GetTickCount() + n) & 0xFFFF takes each four-hex-digit value once over these tries, so every
// folder name is tried before giving up.
constexpr unsigned LIBRARY_FOLDER_TRIES = 0x10000;
constexpr int RECORD_TEXT_SIZE = 1024;

}  // namespace

std::string TemporaryDirectory()
{
    char temp[MAX_PATH];
    // GetTempPathA returns the length without the terminator, or the size it needs when the buffer
    // is too small, so n >= sizeof temp means the path did not fit.
    const DWORD n = GetTempPathA(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp)
        return "";
    return std::string(temp) + (temp[n - 1] == '\\' ? "" : "\\");
}

std::string FullRecordPath(const char* recordPath)
{
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(recordPath, sizeof full, full, nullptr);
    // When the full path fails or is too long, the path is kept as given.
    return n > 0 && n < sizeof full ? full : recordPath;
}

RecordVoice::~RecordVoice()
{
    // The dialog closes first, then the library is freed. Its file can be deleted only after that,
    // and the folder can be removed only once it is empty.
    if (progress_)
        CloseProgressDialog(SHOWSTATUS, 0);
    if (library_) {
        CompatFreeLibrary(library_);
        Globals.LanguageLibrary = nullptr;
    }
    if (!folder_.empty()) {
        DeleteFileA((folder_ + "\\" + LANGUAGE_LIBRARY_NAME).c_str());
        RemoveDirectoryA(folder_.c_str());
    }
}

bool RecordVoice::Load(int recordedLanguage)
{
    const std::string temp = TemporaryDirectory();
    char folder[MAX_PATH], library[MAX_PATH];
    // The loop stops at the first folder made, at any error other than "already exists", or at
    // once when there is no temporary directory.
    for (unsigned n = 0; !temp.empty() && folder_.empty() && n < LIBRARY_FOLDER_TRIES; n++) {
        snprintf(folder, sizeof folder, LIBRARY_FOLDER_FORMAT, temp.c_str(),
                 (unsigned)((GetTickCount() + n) & 0xFFFF));
        if (CreateDirectoryA(folder, nullptr))
            folder_ = folder;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (folder_.empty() || !ExtractUninstallLanguage(recordedLanguage, folder, library))
        return false;
    // The library is also published globally; the destructor clears that again.
    Globals.LanguageLibrary = library_ = LoadLanguageLibrary(library);
    RegisterBannerClass(Globals.SetupInstance);  // the progress dialog's picture
    return library_ != nullptr;
}

std::string RecordVoice::Text(UINT number, const std::vector<std::string>& parts) const
{
    if (!library_)
        return "";
    char format[RECORD_TEXT_SIZE];
    LoadLibraryString(number, format, sizeof format);
    return FillPlaces(format, parts);
}

int RecordVoice::Box(const std::string& text, UINT style) const
{
    // MB_SYSTEMMODAL is added to every style. The box is owned by the progress dialog only while
    // it is open.
    return MessageBoxA(progress_ ? Globals.ProgressDialog : nullptr, text.c_str(),
                       Text(caption_).c_str(), style | MB_SYSTEMMODAL);
}

void RecordVoice::OpenProgress(UINT title, size_t total)
{
    OpenProgressDialog();
    // Whether the dialog opened decides whether Progress does anything at all.
    progress_ = Globals.ProgressDialog != nullptr;
    if (!progress_)
        return;
    EnableWindow(GetDlgItem(Globals.ProgressDialog, IDC_STATUS_CANCEL), FALSE);
    SetStatusTitle(Text(title).c_str());
    InstallRun.GroupTotal = (int32_t)total;
    Progress(0);
}

void RecordVoice::Progress(size_t done, const std::string& status)
{
    if (!progress_)
        return;
    if (!status.empty())
        SetStatusLine(status.c_str());
    InstallRun.BytesDone = (int32_t)done;
    UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
    MSG message;  // the dialog painted; nothing in it takes input
    // Pending messages are pumped so that the dialog repaints during long work between calls.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

RecordRunLog::RecordRunLog(const char* path)
{
    // A null or empty path falls back to UNINSTAL.LOG in the temporary directory. With no
    // temporary directory, the bare name is left relative to the current directory.
    sink_.path = path && path[0] ? path : TemporaryDirectory() + RECORD_RUN_LOG_NAME;
}

int RecordRunLog::Outcome(int exitCode, const std::string& what, const RecordVoice* voice,
                          const std::string& shown)
{
    Line("{\"kind\": \"outcome\", \"exit\": " + std::to_string(exitCode) +
         ", \"what\": " + PlanJsonString(what) + "}");
    // The box appears only when the run may speak and there is text to show.
    if (voice && !shown.empty())
        voice->Box(shown, exitCode == 0 ? MB_ICONINFORMATION : MB_ICONSTOP);
    return exitCode;
}

int RefuseRecordRun(RecordRunLog* log, const RecordVoice& voice, const RecordVoice* speaks,
                    int refused, const RecordRunStart& start)
{
    // Only the first refusal that applies is reported.
    if (start.refusal)
        return log->Outcome(refused, start.refusal, speaks, voice.Text(start.usage));
    if (start.viewerRunning)
        return log->Outcome(refused, "the viewer is running", speaks,
                            voice.Text(IDS_VIEWER_RUNNING));
    if (!start.windowsKnown)
        return log->Outcome(refused, "the Windows directory is unknown", speaks,
                            voice.Text(IDS_UNINSTALL_NO_WINDOWS));
    if (!start.read)
        return log->Outcome(refused, "the installation record cannot be read", speaks,
                            voice.Text(IDS_UNINSTALL_NO_RECORD, {start.recordPath}));
    // why is read only when the record was read but not parsed.
    if (!start.parsed)
        return log->Outcome(refused, "the installation record is refused: " + *start.why,
                            speaks, voice.Text(IDS_UNINSTALL_NOT_A_RECORD, {start.recordPath}));
    // Callers take any code >= 0 as a refusal.
    return -1;
}
