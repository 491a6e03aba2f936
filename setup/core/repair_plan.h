// The repair of an installation: from its record (what the installation's runs left), the
// installer's plan for the same product and version, and the machine's state now, the list
// of what to put back, as plan actions the executors already carry out, and of what to leave
// as it is and why. Both front ends (setuppack repair and SETUP.EXE /repair=) plan with this
// and carry the actions out through a RecordingExecutor whose run.kind is RECORD_RUN_REPAIR
// and which continues the record read (RecordingExecutor::continues), so that the repair is
// written ahead and undone like any other run (the undo planner counts what it put back as
// the installation's). Every choice of what to repair is made here:
// - a file missing or changed comes back from the installer's file action (exploded,
//   personalized, with its date and attributes), without the replace question; a shared file
//   (outside the installation's folder: the Windows and system folders) that changed since is
//   kept, as the uninstall keeps it; a missing one comes back;
// - an INI setting or repeatable line, a registry value, a Program Manager group or item that
//   is missing comes back, one by one: an INI file is never replaced whole, a registry merge
//   names only the values to put back, a Program Manager action only the missing items;
// - a setting or value present with another value was changed by a person: it is kept;
// - a folder comes back with the files put back into it;
// - what the installer cannot give as the installation left it (another size or date, no
//   action for it, the type manager's own steps) is kept, with the reason.
#pragma once

#include <string>
#include <vector>

#include "setup/core/install_record.h"
#include "setup/core/machine_state.h"
#include "setup/core/plan.h"
#include "setup/core/verify_record.h"

// Why an item is left as it is.
constexpr char REPAIR_CHANGED_BY_PERSON[] = "changed since installation; kept as it is";
constexpr char REPAIR_SHARED_CHANGED[] =
    "a shared file outside the installation's folder, changed since installation";
constexpr char REPAIR_UNREADABLE[] = "cannot be read";
constexpr char REPAIR_NOT_IN_PLAN[] = "the installer has no action that puts it back";
constexpr char REPAIR_OTHER_FILE[] =
    "the installer's file has another size or date than the installation's";
constexpr char REPAIR_WITH_FILES[] = "comes back with the files put back into it";

// The exit codes of a repair: those of an installation.
enum RepairExit {
    REPAIR_EXIT_DONE = 0,
    REPAIR_EXIT_REFUSED = 1,  // nothing changed: no record, another product or version
    REPAIR_EXIT_FAILED = 2,   // part-way: verify tells what is still not as installed
    REPAIR_EXIT_RESTART = 3,  // as install's
};

struct RepairItem {
    VerifyFinding finding;  // the item and its state now, as verify reports it
    bool putBack = false;   // false: left as it is, for reason
    std::string reason;
};

struct RepairPlan {
    std::string product, version;  // the record's
    std::vector<RepairItem> items;  // every item not as installed, in the record's order
    // The installer's plan with only the actions that put back, in the installation's order
    // and without marks: what CarryOutPlan and RecordingExecutor::Begin take.
    Plan run;
    size_t putBack = 0, kept = 0;  // items of each kind
};

// What the record fixes of the installer's plan: its destination, language, name and
// organisation (the personalization), as the installation had them.
void RepairPlanOptions(const InstallRecord& record, PlanOptions* options);

// The repair. false, with the reason naming both, when the installer's plan is of another
// product or version than the record's (nothing is planned).
bool PlanRepair(const InstallRecord& record, const Plan& installer, MachineState* state,
                RepairPlan* repair, std::string* error);

// One item as a JSON object on one line (UTF-8): verify's keys, then "repair" ("put back"
// or "kept") and, when kept, "reason".
std::string RepairItemJson(const RepairItem& item);
// One item for a person: "put back: missing: C:\APP\A.DAT", "kept: changed: ...: reason".
std::string RepairItemText(const RepairItem& item);
