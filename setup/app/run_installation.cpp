// The installation run: destination and personalization first, then the plan of the
// selected sections in a fixed order, twice over (own files, then language files), with
// the Program Manager items, the document association, the optional modules and the type
// manager's step fitted in at fixed points, computed once from this machine's state and
// carried out action by action.
#include "setup/app/run_installation.h"

#include "port/temp_file.h"
#include "setup/app/answer_recording.h"
#include "setup/app/win32_executor.h"
#include "setup/app/uninstall.h"
#include "setup/app/win32_machine_state.h"
#include "setup/core/components.h"
#include "setup/core/install_record.h"
#include "setup/core/install_rules.h"
#include "setup/core/log_record.h"
#include "setup/core/payload.h"
#include "setup/core/plan.h"
#include "setup/core/plan_executor.h"
#include "setup/core/script.h"
#include "setup/install/copy_engine.h"
#include "setup/install/destination_dialog.h"
#include "setup/install/personalization.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/sysint/registration.h"
#include "setup/typemgr/tyx_detect.h"

#include <cctype>

// The type manager as the detection finds it, for the plan; detected only where the run
// has a type-manager step that takes a road.
static void DetectTypeManager(PlanOptions* options)
{
    if (Globals.TyxRequested || !(Globals.ComponentSelection &
                                  (COMPONENT_VIEWER | COMPONENT_PRINT_DRIVER | COMPONENT_SEARCH)))
        return;
    int16_t running = 0;
    int16_t found = DetectTyx(&running, &options->tyxMajor, &options->tyxMinor);
    options->typeManager = found == TYX_ABSENT         ? PLAN_TYX_NONE
                           : found == TYX_UNIDENTIFIED ? PLAN_TYX_UNIDENTIFIED
                           : running                   ? PLAN_TYX_LOADED
                                                       : PLAN_TYX_VERSION;
}

// The machine's state and the answers given, as the planner takes them.
static PlanOptions MachineOptions()
{
    PlanOptions options;
    options.language = Globals.LanguageNumber;
    options.destination = Globals.DestinationDirectory;
    options.components = Globals.ComponentSelection;
    if (AsksPersonalization(Globals.ComponentSelection)) {
        options.name = Globals.PersonalizationRecord.UserName;
        options.organisation = Globals.PersonalizationRecord.Organisation;
    }
    options.windowsDirectory = Globals.WindowsDirectory;
    options.systemDirectory = Globals.SystemDirectory;
    options.tempDirectory = Globals.SetupDirectory;
    options.pfbDirectory = Globals.PfbDirectory;
    options.pfmDirectory = Globals.PfmDirectory;
    int64_t freeKb;
    if (Globals.DestinationDirectory[0] &&
        DriveFreeKilobytes((char)toupper((unsigned char)Globals.DestinationDirectory[0]), &freeKb))
        options.freeKb = freeKb;
    options.networkNode = Globals.NetworkNodeInstall != 0;
    options.tyxRequested = Globals.TyxRequested != 0;
    DetectTypeManager(&options);
    return options;
}

PlanSources InstallerPlanSources(const ScriptReader& reader)
{
    PlanSources sources;
    sources.script = reader;
    sources.member = [](const std::string& member, uint16_t, PlanMember* info) {
        int index;
        const PayloadEntry* entry = PayloadFind(&InstallRun.Payload, member.c_str(), &index);
        if (!entry)
            return false;
        // The stored size: the copy engine logs the size it writes.
        info->size = entry->size;
        info->dosDate = entry->dosDate;
        info->dosTime = entry->dosTime;
        return true;
    };
    // The loaded language library stands for the chosen language's; a string it lacks reads
    // as "", as the installer has always taken it.
    sources.string = [](const std::string& member, uint16_t, unsigned number, std::string* text) {
        char buffer[512] = "";
        if (member.empty()) {
            int length = LoadStringA(Globals.SetupInstance, number, buffer, sizeof buffer);
            *text = buffer;
            return length > 0;
        }
        LoadLibraryString(number, buffer, sizeof buffer);
        *text = buffer;
        return Globals.LanguageLibrary != nullptr;
    };
    return sources;
}

bool PlanInstallation(const ScriptReader& reader, Plan* plan)
{
    std::string error;
    return BuildPlan(InstallerPlanSources(reader), MachineOptions(), plan, &error);
}

// An unattended run that failed and whose answers ask for it undoes what it did (its own run
// of the record, not an earlier installation's), as SETUP.EXE /u= /q would; the log says
// what came of it (the run's exit code stays).
static void RollBack(Win32RecordSink* sink)
{
    sink->Close();
    const int result = RunUninstall(sink->path.c_str(), "", false, false, nullptr, true);
    LogRecord rollback("rollback");
    rollback.text("record", sink->path.c_str())
        .text("result", result == UNINSTALL_DONE ? "rolled back" : "not rolled back")
        .number("uninstall_exit", result);
    WriteLog(rollback);
}

// A record that cannot be written (INSTALL.LOG a folder or read-only, the disk full) stops
// the installation before its next action: what it did can be undone from the record as
// written. The unattended log says so, and a person is told.
static void TellRecordNotWritten(const std::string& path)
{
    if (!Globals.Unattended) {
        ShowFormattedMessage(IDS_RECORD_NOT_WRITTEN, path.c_str());
        return;
    }
    LogRecord notWritten("record");
    notWritten.text("path", path.c_str()).text("result", "not written");
    WriteLog(notWritten);
}

int RunInstallation(SetupRecord* record)
{
    Globals.ComponentSelection = (uint8_t)StartSelection();
    InstallRun.CurrentDisk = -1;

    char scriptPath[COPY_PATH_SIZE];
    GetScriptPath(scriptPath);
    ScriptReader reader = ProfileScriptReader(scriptPath);
    reader.read(reader.context, SCRIPT_OPTIONS, "GroupName", Globals.ProgramGroupName,
                sizeof Globals.ProgramGroupName);

    if (!AskDestination(record))
        return 0;
    RecordAnswers(ANSWER_GIVEN_DESTINATION);  // SETUP.EXE /r=
    const bool personalized = AsksPersonalization(Globals.ComponentSelection);
    if (personalized && !AskPersonalization(&Globals.PersonalizationRecord))
        return 0;
    if (personalized)
        RecordAnswers(ANSWER_GIVEN_PERSONALIZATION);

    Plan plan;
    if (!PlanInstallation(reader, &plan))
        return 0;  // the destination dialog took a destination the planner refuses
    Globals.InstallChangedSystem = 1;  // from here on a failure leaves a partial installation
    DLGPROC procedure = OpenProgressDialog();
    if (Globals.ComponentSelection & COMPONENT_PRINT_DRIVER)
        UnloadWriterLibrary();
    // Every run keeps its record: what each action is about to change and what was there
    // before, written ahead. A record that cannot be written stops the run. The folders the
    // destination dialog made (still empty) go first, so that the record makes them and
    // an undo removes them.
    if (Globals.DestinationExistingLength > 0)
        RemoveMadeDirectories(Globals.DestinationDirectory,
                              (size_t)Globals.DestinationExistingLength);
    Win32Executor win32(record->MainWindow);
    Win32MachineState state(Globals.WindowsDirectory);
    Win32RecordSink sink;
    sink.path = RecordPathFor(plan.destination);
    sink.continuesRecord = true;
    RecordingExecutor recording(&win32, &state, &sink);
    recording.run.by = SETUP_RUN_BY;
    recording.run.temporaries = TEMP_FILE_START;
    if (!recording.Begin(plan)) {
        Globals.InstallChangedSystem = 0;  // nothing was changed
        TellRecordNotWritten(sink.path);
        return CloseProgressDialog(procedure, 0);
    }
    int completed = CarryOutPlan(plan, &recording).completed;
    if (recording.recordFailed())
        TellRecordNotWritten(sink.path);
    if (!completed && Globals.Unattended && Globals.RunAnswers.rollbackOnFailure)
        RollBack(&sink);
    return CloseProgressDialog(procedure, completed);
}
