#include "setup/app/repair.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "port/temp_file.h"
#include "setup/app/main_window.h"
#include "setup/app/record_voice.h"
#include "setup/app/run_installation.h"
#include "setup/app/win32_executor.h"
#include "setup/app/win32_machine_state.h"
#include "setup/bootstrap/bootstrap.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/record/install_record.h"
#include "setup/core/formats/payload.h"
#include "setup/core/plan/plan.h"
#include "setup/core/plan/plan_executor.h"
#include "setup/core/record/repair_plan.h"
#include "setup/core/record/repair_text.h"
#include "setup/core/resources/setup_strings.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"

namespace {

constexpr size_t REPAIR_LISTED_ITEMS = 25;  // lines of each list a box shows
constexpr char REPAIR_RUN_BY[] = "SETUP.EXE /repair=";
constexpr char RESULT_DONE[] = "done";
constexpr char RESULT_FAILED[] = "failed";
constexpr char RESULT_KEPT[] = "kept";

std::string ItemText(const RecordVoice& voice, const RepairItem& item)
{
    const UndoText words = RepairItemWords(item);
    return voice.Text(words.number, words.parts);
}

// The items put back (or kept), at most REPAIR_LISTED_ITEMS of them, a line each.
std::string ItemLines(const RecordVoice& voice, const RepairPlan& repair, bool putBack)
{
    std::string lines;
    size_t listed = 0;
    for (const RepairItem& item : repair.items)
        if (item.putBack == putBack && listed++ < REPAIR_LISTED_ITEMS)
            lines += ItemText(voice, item) + "\n";
    if (listed > REPAIR_LISTED_ITEMS)
        lines +=
            voice.Text(IDS_UNINSTALL_MORE, {std::to_string(listed - REPAIR_LISTED_ITEMS)}) + "\n";
    return lines;
}

// The question before the repair: what will be put back, what is kept as it is now.
bool AskToRepair(const RecordVoice& voice, const RepairPlan& repair, const char* record)
{
    std::string text =
        voice.Text(IDS_REPAIR_QUESTION, {record}) + "\n\n" + ItemLines(voice, repair, true);
    if (repair.kept)
        text += "\n" + voice.Text(IDS_REPAIR_KEPT) + "\n" + ItemLines(voice, repair, false);
    text += "\n" + voice.Text(IDS_REPAIR_ASK);
    return voice.Box(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Setup's installer state as its executor needs it to carry out a repair's actions outside
// the installation run: the payload of setup's own file open as the source, the
// decompressor's work area, the directories, the personalization, and a hidden window that
// owns the Program Manager conversations. Everything is given back at the end.
class RepairState {
public:
    ~RepairState()
    {
        if (window_)
            DestroyWindow(window_);
        if (Globals.DecompressWorkArea) {
            HGLOBAL block = GlobalHandle(Globals.DecompressWorkArea);
            GlobalUnlock(block);
            GlobalFree(block);
            Globals.DecompressWorkArea = nullptr;
        }
        Globals.CurrentSetupRecord = nullptr;
        if (open_)
            PayloadClose(&InstallRun.Payload);
    }
    // false when setup's own file or its payload cannot be read, or the state not made.
    bool Open(const std::string& windows)
    {
        char own[MAX_PATH];
        const DWORD n = GetModuleFileNameA(Globals.SetupInstance, own, sizeof own);
        const char* slash = n > 0 && n < sizeof own ? strrchr(own, '\\') : nullptr;
        if (!slash || !PayloadOpen(&InstallRun.Payload, own))
            return false;
        open_ = true;
        source_.assign(own, (size_t)(slash - own + 1));
        lstrcpynA(Globals.SourceDirectory, source_.c_str(), sizeof Globals.SourceDirectory);
        lstrcpynA(Globals.SetupDirectory, source_.c_str(), sizeof Globals.SetupDirectory);
        lstrcpynA(Globals.WindowsDirectory, windows.c_str(), sizeof Globals.WindowsDirectory);
        if (!GetSystemDirectoryA(Globals.SystemDirectory, sizeof Globals.SystemDirectory))
            return false;
        ReadFontDirectories();
        HGLOBAL area = GlobalAlloc(GMEM_FIXED, DECOMPRESS_WORK_AREA_SIZE);
        Globals.DecompressWorkArea = area ? GlobalLock(area) : nullptr;
        window_ = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                Globals.SetupInstance, nullptr);
        record_ = SetupRecord{};
        record_.Instance = Globals.SetupInstance;
        record_.MainWindow = window_;
        Globals.CurrentSetupRecord = &record_;
        InstallRun.CurrentDisk = -1;
        return Globals.DecompressWorkArea && window_;
    }
    // The installer's plan for the installation the record describes: its destination,
    // language and personalization, this machine's directories.
    bool PlanInstaller(const InstallRecord& record, Plan* plan, std::string* error)
    {
        std::string script;
        if (!ReadPayloadScript(&InstallRun.Payload, source_, &script)) {
            *error = "the installer's script cannot be read";
            return false;
        }
        IniFile ini;
        IniFileFromText(&ini, script.data(), script.size());
        PlanOptions options;
        RepairPlanOptions(record, &options);
        options.windowsDirectory = Globals.WindowsDirectory;
        options.systemDirectory = Globals.SystemDirectory;
        options.tempDirectory = Globals.SetupDirectory;
        options.pfbDirectory = Globals.PfbDirectory;
        options.pfmDirectory = Globals.PfmDirectory;
        const bool planned =
            BuildPlan(InstallerPlanSources(IniFileReader(&ini)), options, plan, error);
        IniFileFree(&ini);
        return planned;
    }
    // The installation's destination and personalization, for the file actions.
    void Personalize(const Plan& plan)
    {
        lstrcpynA(Globals.DestinationDirectory, plan.destination.c_str(),
                  sizeof Globals.DestinationDirectory);
        lstrcpynA(Globals.PersonalizationRecord.UserName, plan.name.c_str(),
                  sizeof Globals.PersonalizationRecord.UserName);
        lstrcpynA(Globals.PersonalizationRecord.Organisation, plan.organisation.c_str(),
                  sizeof Globals.PersonalizationRecord.Organisation);
    }
    HWND window() const { return window_; }

private:
    bool open_ = false;
    std::string source_;  // setup's directory, with its backslash
    HWND window_ = nullptr;
    SetupRecord record_{};
};

// The findings' identity, to find an item again in a later check.
std::string FindingKey(const VerifyFinding& f)
{
    return std::to_string(f.kind) + "|" + f.path + "|" + f.section + "|" + f.key + "|" + f.value;
}

// Each item's line in the log, with what came of it: a put-back item is done when a check
// after the run finds it as installed.
size_t LogItems(RecordRunLog* log, const RepairPlan& repair, const InstallRecord& record,
                Win32MachineState* state, bool ran)
{
    std::vector<std::string> ok;
    if (ran)
        for (const VerifyFinding& f : VerifyInstallation(record, state))
            if (f.state == VERIFY_OK)
                ok.push_back(FindingKey(f));
    size_t failed = 0;
    for (const RepairItem& item : repair.items) {
        const bool done = std::find(ok.begin(), ok.end(), FindingKey(item.finding)) != ok.end();
        const char* result = !item.putBack ? RESULT_KEPT : done ? RESULT_DONE : RESULT_FAILED;
        failed += item.putBack && !done;
        std::string line = RepairItemJson(item);
        line.pop_back();
        log->Line("{\"kind\": \"repaired\", " + line.substr(1) +
                  ", \"result\": " + PlanJsonString(result) + "}");
    }
    return failed;
}

// The repair's file actions' bytes: the progress bar's whole, which the copy engine fills.
int32_t RepairBytes(const Plan& plan)
{
    int64_t total = 0;
    for (const PlanAction& a : plan.actions)
        if (a.kind == PLAN_FILE)
            total += a.entrySize > 0 ? a.entrySize : a.size > 0 ? a.size : 0;
    return (int32_t)std::min<int64_t>(std::max<int64_t>(total, 1), INT32_MAX);
}

// What a repair run speaks, logs and reads the machine with, once its record is read.
struct RepairRun {
    RecordRunLog* log;
    RecordVoice* voice;
    bool asks;
    Win32MachineState* state;
    const InstallRecord* record;
    const char* recordPath;
};

// The repair written ahead as a run of the record and carried out by setup's executor: the
// exit code, after its outcome.
int CarryOutRepair(const RepairRun& r, RepairState* machine, const Plan& installer,
                   const RepairPlan& repair)
{
    RecordRunLog& log = *r.log;
    RecordVoice& voice = *r.voice;
    const RecordVoice* speaks = r.asks ? r.voice : nullptr;
    // Quiet, a message of the executor is answered as the unattended installation answers
    // it, so that no window waits.
    Globals.Unattended = (int16_t)!r.asks;
    machine->Personalize(installer);
    if (r.asks)
        voice.OpenProgress(IDS_REPAIR_TITLE, (size_t)RepairBytes(repair.run));
    Win32Executor win32(machine->window());
    Win32RecordSink sink;
    sink.path = r.record->opened;
    sink.continuesRecord = true;
    RecordingExecutor recording(&win32, r.state, &sink);
    recording.run.kind = RECORD_RUN_REPAIR;
    recording.run.by = REPAIR_RUN_BY;
    recording.run.temporaries = TEMP_FILE_START;
    recording.continues = r.record->opened;
    if (!recording.Begin(repair.run)) {
        LogItems(&log, repair, *r.record, r.state, false);
        return log.Outcome(REPAIR_EXIT_REFUSED, "the installation record cannot be written", speaks,
                           voice.Text(IDS_REPAIR_NOT_WRITTEN, {r.recordPath}));
    }
    const bool completed = CarryOutPlan(repair.run, &recording).completed;
    sink.Close();
    const size_t failed = LogItems(&log, repair, *r.record, r.state, true);
    const std::string total = std::to_string(repair.items.size());
    const std::string what = "put back " + std::to_string(repair.putBack - failed) + " and kept " +
                             std::to_string(repair.kept) + " of " + total + " items";
    if (completed && !failed)
        return log.Outcome(REPAIR_EXIT_DONE, what, speaks,
                           voice.Text(IDS_REPAIR_DONE, {std::to_string(repair.putBack),
                                                        std::to_string(repair.kept), total}));
    return log.Outcome(
        REPAIR_EXIT_FAILED, what + "; something failed: run it again to finish", speaks,
        voice.Text(IDS_REPAIR_FAILED, {std::to_string(failed), std::to_string(repair.putBack)}));
}

}  // namespace

int RunRepair(const char* recordPath, const char* logPath, bool viewerRunning, bool asks,
              const char* refusal)
{
    RecordRunLog log(logPath);
    log.Line("{\"kind\": \"repair\", \"record\": " + PlanJsonString(recordPath) + "}");
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    const bool windowsKnown = n > 0 && n < sizeof windows;
    Win32MachineState state(windowsKnown ? windows : "");
    std::string text, why;
    InstallRecord record;
    const bool read = !refusal && !IsLinkPath(recordPath) && state.ReadText(recordPath, &text);
    const bool parsed = read && ReadInstallRecord(text, &record, &why);
    // The plan needs the library's strings (the Program Manager's titles) even when nobody
    // is at the screen.
    RecordVoice voice(IDS_REPAIR_CAPTION);
    if (!voice.Load(parsed ? record.language : 0)) {
        if (asks) {
            char fixed[64];
            LoadStringA(Globals.SetupInstance, IDS_FIXED_NO_LIBRARY, fixed, sizeof fixed);
            MessageBoxA(nullptr, fixed, nullptr, MB_SYSTEMMODAL | MB_ICONSTOP);
        }
        return log.Outcome(REPAIR_EXIT_REFUSED, "the language library cannot be loaded");
    }
    const RecordVoice* speaks = asks ? &voice : nullptr;
    if (int code = RefuseRecordRun(&log, voice, speaks, REPAIR_EXIT_REFUSED,
                                   {refusal, IDS_REPAIR_USAGE, viewerRunning, windowsKnown, read,
                                    parsed, &why, recordPath});
        code >= 0)
        return code;
    record.opened = FullRecordPath(recordPath);

    RepairState machine;
    Plan installer;
    if (!machine.Open(windows) || !machine.PlanInstaller(record, &installer, &why))
        return log.Outcome(REPAIR_EXIT_REFUSED, "the installer cannot be planned: " + why, speaks,
                           voice.Text(IDS_BAD_SCRIPT));
    RepairPlan repair;
    if (!PlanRepair(record, installer, &state, &repair, &why))
        return log.Outcome(REPAIR_EXIT_REFUSED, why, speaks,
                           voice.Text(IDS_REPAIR_OTHER_PRODUCT, {recordPath}));
    if (repair.run.actions.empty()) {
        LogItems(&log, repair, record, &state, false);
        return log.Outcome(REPAIR_EXIT_DONE,
                           "nothing to put back; kept " + std::to_string(repair.kept) + " items",
                           speaks, voice.Text(IDS_REPAIR_NOTHING, {std::to_string(repair.kept)}));
    }
    if (asks && !AskToRepair(voice, repair, recordPath))
        return log.Outcome(REPAIR_EXIT_REFUSED, "declined: nothing was changed");

    return CarryOutRepair({&log, &voice, asks, &state, &record, recordPath}, &machine, installer,
                          repair);
}
