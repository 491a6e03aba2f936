// setuppack repair: what an installation in a Wine prefix or a plain folder tree left and
// is now missing or damaged, put back from the installer that installed it, as a run of its
// record (written ahead, undone by the uninstall like the installation's own).
#include "port/cp1252.h"
#include "setup/core/repair_plan.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/setuppack/host_install.h"
#include "tools/setuppack/host_undo.h"

namespace {

constexpr char REPAIR_BY[] = "setuppack repair";

// The record read, as uninstall and verify read it: 0, or the exit code after the message.
int ReadRecord(const RepairCommandOptions& o, InstallRecord* record)
{
    UninstallCommandOptions u;
    u.record = o.record;
    u.winePrefix = o.install.winePrefix;
    u.root = o.install.root;
    u.dryRun = o.install.dryRun;
    HostTarget target;
    if (int code = TakeRecordTarget(u, &target))
        return code;
    if (int code = TakeInstallRecord(u, target, record))
        return code;
    // The repair's run goes into the record read, beside its copies: one in the target.
    if (record->opened.size() < 3 || record->opened[1] != ':') {
        ToolError(o.record, "is refused",
                  "a repair continues the record where the installation keeps it, in the "
                  "prefix or tree; this one lies outside it");
        return REPAIR_EXIT_REFUSED;
    }
    return 0;
}

// What the record fixes of the installation, as the plan's options (UTF-8): the destination,
// the language and the personalization (the answers' when the record does not hold them).
void TakeRecordOptions(const InstallRecord& record, PlanCommandOptions* p)
{
    PlanOptions fixed;
    RepairPlanOptions(record, &fixed);
    p->destination = Utf8Text(fixed.destination);
    p->language = std::to_string(fixed.language);
    if (!fixed.name.empty() || !fixed.organisation.empty()) {
        p->name = Utf8Text(fixed.name);
        p->organisation = Utf8Text(fixed.organisation);
    }
}

void Report(const RepairPlan& repair, bool json)
{
    if (json)
        JsonSchemaLine();
    for (const RepairItem& item : repair.items)
        if (json)
            ToolWrite(RepairItemJson(item) + "\n");
        else if (g_tool.verbosity >= TOOL_NORMAL)
            ToolWrite(Utf8Text(RepairItemText(item)) + "\n");
}

void CloseInstaller(HostSettings* s)
{
    if (s->reader.close)
        s->reader.close();
}

}  // namespace

int SetuppackRepair(RepairCommandOptions o)
{
    InstallRecord record;
    if (int code = ReadRecord(o, &record))
        return code;
    HostSettings s;
    Answers answers{};
    TakeRecordOptions(record, &o.install.plan);
    if (int code = PrepareInstallation(&o.install, &s, &answers))
        return code;
    TakeRecordOptions(record, &o.install.plan);  // over the answers' choices
    Plan plan;
    if (int code = PlanFromCommand(o.install.plan, &plan, &s.reader))
        return code;
    HostMachineState state(s.target, UndoWindowsDirectory(s.target));
    RepairPlan repair;
    std::string why;
    if (!PlanRepair(record, plan, &state, &repair, &why)) {
        CloseInstaller(&s);
        ToolError(o.record, "cannot be repaired with this installer", why);
        return REPAIR_EXIT_REFUSED;
    }
    Report(repair, o.install.json);
    const std::string counts = Counted(repair.putBack, "item", "items") + " to put back, " +
                               Counted(repair.kept, "item", "items") + " kept";
    if (o.install.dryRun || repair.run.actions.empty()) {
        CloseInstaller(&s);
        if (!o.install.json)
            ToolSummary((o.install.dryRun ? "Would repair: " : "Nothing to repair: ") + counts);
        return REPAIR_EXIT_DONE;
    }
    InstallLog log;  // its records follow the items (with --json, on standard output)
    if (int code = StartLog(o.install, s, &log)) {
        CloseInstaller(&s);
        return code;
    }
    TakePlan(repair.run, &s);
    s.run.kind = RECORD_RUN_REPAIR;
    s.run.by = REPAIR_BY;
    s.record = record.opened;
    answers.rollbackOnFailure = false;  // a failed repair is finished by another, not undone
    return CarryOutInstallation(repair.run, s, answers, log.toStdout, &log);
}
