// setuppack verify: an installation in a Wine prefix or a plain folder tree checked against
// its record, item by item. It only reads: nothing on the machine changes.
#include "setup/core/record/verify_record.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/setuppack/host_undo.h"

int SetuppackVerify(const UninstallCommandOptions& options)
{
    UninstallCommandOptions o = options;
    o.dryRun = true;  // a running wineserver does not stop a reading
    HostTarget target;
    InstallRecord record;
    if (int code = TakeRecordTarget(o, &target))
        return code;
    if (int code = TakeInstallRecord(o, target, &record))
        return code;
    HostMachineState state(target, UndoWindowsDirectory(target));
    const std::vector<VerifyFinding> findings = VerifyInstallation(record, &state);
    if (o.json)
        JsonSchemaLine();
    int differ = 0;
    for (const VerifyFinding& f : findings) {
        differ += f.state != VERIFY_OK;
        if (o.json)
            ToolWrite(VerifyFindingJson(f) + "\n");
        else if (g_tool.verbosity >= TOOL_NORMAL)
            ToolWrite(Utf8Text(VerifyFindingText(f)) + "\n");
        if (f.state == VERIFY_UNREADABLE)
            ToolError(Utf8Text(f.path), "cannot be read");
    }
    if (!o.json)
        ToolSummary("Verified " + Counted(findings.size(), "item", "items") + " in " +
                    ShowName(target.dir) + ": " +
                    (differ ? Thousands((uint64_t)differ) + " not as installed"
                            : std::string("all as installed")));
    return VerifyExitCode(findings);
}
