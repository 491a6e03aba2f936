// Setup's executor of the plan: each action of the installation run carried out on this
// machine with the copy engine, the profile functions and the INI text editor, the
// registration merge, the Program Manager conversation and the type manager's installer,
// logged, with the status line and the progress dialog kept as the run goes. Where the
// machine has changed since the plan (a file appeared, a disk filled up) it decides at the
// moment of the action.
#pragma once

#include <windows.h>

#include "setup/core/plan/plan_executor.h"
#include "setup/core/plan/tyx_roads.h"
#include "setup/shell/unattended.h"  // LogContext

class Win32Executor : public PlanExecutor {
public:
    explicit Win32Executor(HWND mainWindow) : mainWindow_(mainWindow) {}

    bool File(const PlanAction& action) override;
    bool Delete(const PlanAction& action) override;
    bool Ini(const PlanAction& action) override;
    bool Registry(const PlanAction& action) override;
    bool Association(const PlanAction& action) override;
    bool Progman(const PlanAction& action) override;
    bool TypeManager(const PlanAction& action) override;
    bool Mark(const PlanMark& mark) override;

private:
    LogContext Where(const PlanAction& action) const;

    HWND mainWindow_;
    int sectionId_ = 0, sectionPass_ = 0;  // the section whose entries are being carried out
    TyxRoad road_ = TYX_ROAD_NONE;
    bool languageFailed_ = false;  // the section's language entries ended in a failure
};
