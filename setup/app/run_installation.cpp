// The installation run: destination and personalization first, then the selected sections
// in a fixed order, twice over (own files, then language files), with the Program Manager
// items, the document association, the optional modules and the type manager's step
// fitted in at fixed points.
#include "setup/app/run_installation.h"

#include "setup/core/install_rules.h"
#include "setup/core/language_table.h"
#include "setup/core/script.h"
#include "setup/install/copy_engine.h"
#include "setup/install/destination_dialog.h"
#include "setup/install/personalization.h"
#include "setup/install/progress_dialog.h"
#include "setup/install/section_installer.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/sysint/progman_dde.h"
#include "setup/sysint/registration.h"
#include "setup/typemgr/tyx_install.h"

// Carries out one step of a pass; 0 when the installation must stop.
static int RunStep(SetupRecord* record, const InstallStep& step, int pass)
{
    switch (step.kind) {
    case STEP_SECTION:
        return InstallSection(step.section, step.sectionPass) && !Globals.CancelRequested;
    case STEP_PROGMAN_ITEM: ProgmanAddItem(record->MainWindow, step.item, pass); return 1;
    case STEP_ASSOCIATION:
        if (Globals.ProgressDialog && IsWindowVisible(Globals.ProgressDialog))
            SetActiveWindow(Globals.ProgressDialog);
        AssociateDocumentExtension(pass);
        return 1;
    case STEP_TYPE_MANAGER:
        return TyxInstallPass(Globals.TyxRequested, Globals.AdminInstall,
                              LanguageCodeFor(Globals.LanguageNumber), (int16_t)step.sectionPass);
    }
    return 1;
}

static int RunPass(SetupRecord* record, int pass)
{
    InstallStep steps[INSTALL_STEP_MAX];
    int count = InstallPassSteps(Globals.ComponentSelection, InstallRun.PrintDriverAbsent,
                                 InstallRun.SearchAbsent, pass, steps);
    SetStatusLine("");
    for (int i = 0; i < count; i++) {
        if (!RunStep(record, steps[i], pass))
            return 0;
        if (steps[i].clearsStatus)
            SetStatusLine("");
    }
    return 1;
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
    InstallRun.SearchAbsent = (int16_t)ScriptSectionAbsent(&reader, SECTION_SRCHPLUGIN);
    InstallRun.PrintDriverAbsent = (int16_t)ScriptSectionAbsent(&reader, SECTION_PRINTDRV);

    if (!AskDestination(record))
        return 0;
    if (AsksPersonalization(Globals.ComponentSelection) &&
        !AskPersonalization(&Globals.PersonalizationRecord))
        return 0;

    Globals.InstallChangedSystem = 1;  // from here on a failure leaves a partial installation
    DLGPROC procedure = OpenProgressDialog();
    if (Globals.ComponentSelection & COMPONENT_PRINT_DRIVER)
        UnloadWriterLibrary();
    int completed = RunPass(record, 0) && RunPass(record, 1);
    return CloseProgressDialog(procedure, completed);
}
