// The installation run: destination and personalization first, then the selected sections
// in a fixed order, twice over (own files, then language files), with the Program Manager
// items, the document association, the optional modules and the type manager's step
// fitted in at fixed points.
#include "setup/install/section_installer.h"

#include "setup/install/copy_engine.h"
#include "setup/install/destination_dialog.h"
#include "setup/core/language_table.h"
#include "setup/install/personalization.h"
#include "setup/sysint/progman_dde.h"
#include "setup/install/progress_dialog.h"
#include "setup/sysint/registration.h"
#include "setup/core/script.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"
#include "setup/typemgr/tyx_install.h"

#include <cstdlib>

// A component the script marks absent: GroupTotalBytes of 0 or less, or none.
static int16_t ComponentAbsent(const ScriptReader* reader, int sectionId)
{
    char total[64];
    reader->read(reader->context, ScriptSectionNames[sectionId], "GroupTotalBytes", total, sizeof total);
    return atol(total[0] ? total : "0") <= 0;
}

// Installs a section when selected; 0 when the installation must stop.
static int Step(int selected, int sectionId, int pass)
{
    if (!selected)
        return 1;
    return InstallSection(sectionId, pass) && !CancelRequested;
}

static int RunPass(SetupRecord* record, int pass)
{
    const uint8_t chosen = ComponentSelection;
    const int viewer = chosen & COMPONENT_VIEWER, printer = chosen & COMPONENT_PRINT_DRIVER,
              search = chosen & COMPONENT_SEARCH;
    SetStatusLine("");
    if (!Step(viewer, SECTION_VIEWERPGM, pass) || !Step(printer && !PrintDriverAbsent, SECTION_PRINTDRV, pass))
        return 0;
    if (viewer && pass == 1) {
        ProgmanAddItem(record->MainWindow, PROGMAN_PROGRAM_ITEM);
        ProgmanAddItem(record->MainWindow, PROGMAN_README_ITEM);
        if (ProgressDialog && IsWindowVisible(ProgressDialog))
            SetActiveWindow(ProgressDialog);
        AssociateDocumentExtension();
        SetStatusLine("");
    }
    if (!Step(chosen & COMPONENT_HELP, SECTION_HELPFILE, pass) ||
        !Step(chosen & COMPONENT_SAMPLE_ART, SECTION_SAMPLEART, pass) ||
        !Step(chosen & COMPONENT_README, SECTION_READMEFILE, pass) ||
        !Step(search && !SearchAbsent, SECTION_SRCHPLUGIN, pass) ||
        !Step(chosen & COMPONENT_TYX_FILES, SECTION_TYX, pass))
        return 0;
    if (pass == 1 && viewer) {
        if (!Step(1, SECTION_PLUGINS, 0))
            return 0;
        SetStatusLine("");
        if (!Step(1, SECTION_PLUGINS, 1))
            return 0;
        SetStatusLine("");
    }
    if (viewer || printer || search)
        return TyxInstallPass(TyxRequested, AdminInstall, LanguageCodeFor(LanguageNumber), (int16_t)pass);
    return 1;
}

int RunInstallation(SetupRecord* record)
{
    ComponentSelection = COMPONENT_VIEWER | COMPONENT_SAMPLE_ART | COMPONENT_README | COMPONENT_HELP |
                         COMPONENT_PRINT_DRIVER | COMPONENT_SEARCH;
    CurrentDisk = -1;

    char scriptPath[COPY_PATH_SIZE];
    GetScriptPath(scriptPath);
    ScriptReader reader = ProfileScriptReader(scriptPath);
    reader.read(reader.context, SCRIPT_OPTIONS, "GroupName", ProgramGroupName, sizeof ProgramGroupName);
    SearchAbsent = ComponentAbsent(&reader, SECTION_SRCHPLUGIN);
    PrintDriverAbsent = ComponentAbsent(&reader, SECTION_PRINTDRV);

    if (!AskDestination(record))
        return 0;
    if ((ComponentSelection & (COMPONENT_VIEWER | COMPONENT_SEARCH)) && !AskPersonalization(&PersonalizationRecord))
        return 0;

    InstallChangedSystem = 1;  // from here on a failure leaves a partial installation
    DLGPROC procedure = OpenProgressDialog();
    if (ComponentSelection & COMPONENT_PRINT_DRIVER)
        UnloadWriterLibrary();
    int completed = RunPass(record, 0) && RunPass(record, 1);
    return CloseProgressDialog(procedure, completed);
}
