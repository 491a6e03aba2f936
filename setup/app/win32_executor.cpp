// The plan's actions carried out by setup itself.
#include "setup/app/win32_executor.h"

#include "setup/app/win32_machine_state.h"
#include "setup/core/language_table.h"
#include "setup/install/copy_engine.h"
#include "setup/install/section_installer.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/status_line.h"
#include "setup/shell/unattended.h"
#include "setup/sysint/progman_dde.h"
#include "setup/sysint/registration.h"
#include "setup/typemgr/tyx_install.h"

// Where an entry is logged: its section and the section's own pass (the optional modules
// take both of theirs in the run's second).
LogContext Win32Executor::Where(const PlanAction& action) const
{
    return {action.section.c_str(), sectionPass_};
}

bool Win32Executor::File(const PlanAction& action)
{
    const LogContext log = Where(action);
    int done;
    if (action.language) {
        // A failing language file has shown its message and ends only its section's
        // language entries.
        if (languageFailed_)
            return false;
        done = InstallFileAction(action, {}, log);
        languageFailed_ = !done;
        return done;
    }
    done = action.registration ? InstallRegistrationFile(action, log)
                               : InstallSectionFile(action, log);
    if (!done)
        FailTyxSection(sectionId_);
    return done;
}

bool Win32Executor::Delete(const PlanAction& action)
{
    if (action.tyxStep == TYX_STEP_DROP_OLD_LIBRARY)
        return CarryOutTyxStep(TYX_STEP_DROP_OLD_LIBRARY, road_);
    return DeleteEntry(action, Where(action));
}

bool Win32Executor::Ini(const PlanAction& action) { return InstallIniEntry(action, Where(action)); }

// The merge of the whole registration file through the registration editor; an action that
// names its entries (a repair's, which puts back only the values that are missing) sets
// those values itself, so that the values a person changed stay as they are.
bool Win32Executor::Registry(const PlanAction& action)
{
    if (action.entries.empty())
        return MergeRegistrationFile(action, Where(action));
    bool set = true;
    for (const PlanRegistryEntry& e : action.entries) {
        HKEY key = OpenRegistryKey(e.key, KEY_SET_VALUE, true);
        set = key && RegSetValueExA(key, "", 0, REG_SZ, (const BYTE*)e.value.c_str(),
                                    (DWORD)e.value.size() + 1) == ERROR_SUCCESS && set;
        if (key)
            RegCloseKey(key);
    }
    LogAction(LoggedAction(action, Where(action)), set ? "done" : "failed");
    return set;
}

bool Win32Executor::Association(const PlanAction& action)
{
    if (Globals.ProgressDialog && IsWindowVisible(Globals.ProgressDialog))
        SetActiveWindow(Globals.ProgressDialog);
    return WriteAssociation(action);
}

bool Win32Executor::Progman(const PlanAction& action)
{
    ProgmanAddPlannedItem(mainWindow_, action);
    return true;
}

bool Win32Executor::TypeManager(const PlanAction& action)
{
    return CarryOutTyxStep((TyxStep)action.tyxStep, road_);
}

bool Win32Executor::Mark(const PlanMark& mark)
{
    switch (mark.kind) {
    case PLAN_MARK_PASS:
    case PLAN_MARK_CLEAR_STATUS: SetStatusLine(""); return true;
    case PLAN_MARK_SECTION:
        languageFailed_ = false;
        sectionId_ = mark.sectionId;
        sectionPass_ = mark.sectionPass;
        BeginSection(mark.sectionId, mark.sectionPass, mark.groupTotal);
        return true;
    case PLAN_MARK_SECTION_END:
        EndSection();
        if (mark.sectionId >= SECTION_TYXDLLANDDRV && mark.sectionId <= SECTION_TYXCNFFILE)
            return EndTyxSection(mark.sectionId);
        return !Globals.CancelRequested;
    case PLAN_MARK_TYX_BEGIN:
        road_ = (TyxRoad)mark.tyxRoad;
        BeginTyxInstallation(Globals.TyxRequested, road_, LanguageCodeFor(Globals.LanguageNumber));
        return true;
    case PLAN_MARK_TYX_STEP: return CarryOutTyxStep((TyxStep)mark.tyxStep, road_);
    case PLAN_MARK_TYX_END: EndTyxInstallation(road_); return true;
    }
    return true;
}
