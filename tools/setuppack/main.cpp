// setuppack build --image setup.exe --script UNPACK.INI --files DIR -o SETUP.EXE
// setuppack l|t FILE [NAME...]
// setuppack x FILE [-d DIR] [--raw] [--keep-both] [-p] [-o|-n] [--json] [NAME...]
// setuppack identify FILE... [--recursive DIR] [--json]
// setuppack plan INSTALLER|--script UNPACK.INI --files DIR [--json] [machine options]
// setuppack install INSTALLER|--script UNPACK.INI --files DIR --wine-prefix DIR|--root DIR ...
#include <CLI/CLI.hpp>

#include "tools/setuppack/host_install.h"
#include "tools/setuppack/host_undo.h"
#include "tools/common/inputs.h"
#include "tools/setuppack/setuppack.h"
#include "tools/common/tool_common.h"

int main(int argc, char** argv)
{
    ToolStart("setuppack");
    CLI::App app{"Build, list, test and extract one-file installers.\n"
                 "NAME may be a member's stored or output name or a wildcard pattern (* and ?),\n"
                 "matched without regard to case.\n"
                 "Exit codes: 0 done, 1 usage error or no such member, 2 data or I/O error.",
                 "setuppack"};
    ToolAddSwitches(&app);
    app.require_subcommand(1);

    BuildOptions build;
    CLI::App* b = app.add_subcommand(
        "build", "make a one-file installer (at most 99 members of under 2 GiB)");
    b->add_option("--image", build.image, "setup's program image")->required();
    b->add_option("--script", build.script, "the install script (UNPACK.INI)")->required();
    b->add_option("--files", build.files, "folder of the files the script names")->required();
    b->add_option("-o,--output", build.output, "the installer to write")->required();

    ReadOptions read;
    CLI::App* l =
        app.add_subcommand("l", "list the members: stored name and size, output name and size, "
                                "packing, date");
    CLI::App* t = app.add_subcommand(
        "t", "test: read every member and explode packed ones; an output size other than the "
             "script's is a warning (setup takes the script's sizes as estimates). The payload has "
             "no checksums: a changed byte that still explodes is not found");
    CLI::App* x =
        app.add_subcommand("x", "extract members (an existing file is replaced unless -n; a "
                                "read-only one only with -o)");
    for (CLI::App* sub : {l, t, x}) {
        sub->add_option("FILE", read.file,
                        "installer or payload file, or a quoted wildcard pattern naming several");
        sub->add_option("NAME", read.names, "members to take (default: all)");
    }
    for (CLI::App* sub : {l, t, x})
        ToolAddJson(sub);
    InputSwitches inputSwitches;
    for (CLI::App* sub : {l, t, x})
        AddInputSwitches(sub, &inputSwitches);
    AddExtractSwitches(x, &read);
    x->add_flag("--raw", read.raw, "keep members as stored: packed, under their member names");

    PlanCommandOptions plan;
    CLI::App* p = app.add_subcommand(
        "plan", "what the installer would do on a machine, without running it: "
                "files, deletions, INI settings, registry, Program Manager items, "
                "the type manager's road");
    p->add_option("INSTALLER", plan.installer, "one-file installer");
    p->add_option("--script", plan.script,
                  "install script of an unpacked distribution (with --files)");
    p->add_option("--files", plan.files, "folder of the files the script names (with --script)");
    p->add_flag("--json", plan.json, "print the plan as JSON");
    p->add_option("--language", plan.language,
                  "number, name or display name, case ignored (default 1, English)");
    p->add_option("--destination", plan.destination,
                  "destination directory (default: the dialog's default)");
    p->add_option(
        "--components", plan.components,
        "comma-separated: viewer, sample-art, readme, help, tyx-files, print-driver, search "
        "(default: the installation's default selection)");
    p->add_option("--name", plan.name, "personalization: name (default: not stamped)");
    p->add_option("--organisation", plan.organisation, "personalization: organisation");
    p->add_option("--windows", plan.windows, "the Windows directory (default C:\\WINDOWS)");
    p->add_option("--system", plan.system, "the system directory (default C:\\WINDOWS\\SYSTEM)");
    p->add_option("--temp", plan.temp,
                  "the directory setup runs from after its first start (default C:\\TEMP)");
    p->add_option("--type-manager", plan.typeManager,
                  "what detection finds: none, unidentified, M.m or loaded:M.m (default none)");
    p->add_option("--free-kb", plan.freeKb,
                  "free space on the destination's drive in KB (default plenty)")
        ->check(CLI::NonNegativeNumber);
    p->add_flag("--network-node", plan.networkNode,
                "Windows runs from a network drive setup cannot write");

    InstallCommandOptions install;
    CLI::App* in = app.add_subcommand(
        "install",
        "carry out the plan on this machine, without Windows: the files (exploded, "
        "personalized, dated, with their attributes), deletions, INI settings and lines, the "
        "registry entries, the document association, the Program Manager items and the type "
        "manager's settings and moves, into a Wine prefix or a plain folder tree, in the "
        "plan's order; the fonts' registration with the type manager needs its Windows "
        "library and is reported as failed. Exit codes: 0 installed, 1 refused before "
        "anything changed (bad options or answers, a prefix in use, too little space), 2 "
        "failed during the installation, 3 the type manager's library and driver were placed "
        "and the script or the answers do not allow the restart they need");
    in->add_option("INSTALLER", install.plan.installer, "one-file installer");
    in->add_option("--script", install.plan.script,
                   "install script of an unpacked distribution (with --files)");
    in->add_option("--files", install.plan.files,
                   "folder of the files the script names (with --script)");
    CLI::Option* prefix = in->add_option(
        "--wine-prefix", install.winePrefix,
        "the Wine prefix to install into: C: is DIR/drive_c, the Windows, system and temporary "
        "folders are the prefix's, registry entries are imported with wine regedit (or left "
        "in DIR/setuppack-install.reg when wine is not on the PATH), Program Manager items "
        "become Start Menu shortcuts (.lnk). Refused while the prefix's wineserver runs");
    in->add_option("--root", install.root,
                   "a plain folder tree instead: drive X: is DIR/x, registry entries go to "
                   "DIR/registry.reg, Program Manager items to DIR/menu/GROUP/TITLE.desktop")
        ->excludes(prefix);
    in->add_option("--answers", install.answers,
                   "an answer file as SETUP.EXE /s= takes ([Answers]: Language, "
                   "AcceptAgreement, Destination, Components, Name, Organisation, "
                   "ReplaceNewerExisting, Restart, Log), with the same refusals (exit 1)");
    in->add_flag("--dry-run", install.dryRun, "print the plan and change nothing");
    in->add_flag("--json", install.json,
                 "write the log records (one JSON object a line) on standard output");
    in->add_option("--log", install.log, "append the log records to this file");
    in->add_option("--language", install.plan.language,
                   "number, name or display name, case ignored (default 1, English)");
    in->add_option("--destination", install.plan.destination,
                   "destination directory, a Windows path (default: the dialog's default)");
    in->add_option("--components", install.plan.components,
                   "comma-separated: viewer, sample-art, readme, help, tyx-files, print-driver, "
                   "search (default: the installation's default selection)");
    in->add_option("--name", install.plan.name, "personalization: name (default: not stamped)");
    in->add_option("--organisation", install.plan.organisation,
                   "personalization: organisation");
    in->add_option("--windows", install.plan.windows,
                   "with --root: the Windows directory (default C:\\WINDOWS)");
    in->add_option("--system", install.plan.system,
                   "with --root: the system directory (default C:\\WINDOWS\\SYSTEM)");
    in->add_option("--temp", install.plan.temp,
                   "with --root: the temporary directory (default C:\\TEMP)");

    UninstallCommandOptions uninstall;
    CLI::App* un = app.add_subcommand(
        "uninstall",
        "undo an installation from its record (INSTALL.LOG in the destination), in the reverse "
        "order: files it made are removed, files it replaced restored from their copies, INI "
        "settings, lines and registry values set back or removed, its Start Menu items and "
        "group removed; what changed since the installation is kept and reported. Exit codes: "
        "0 undone (kept items included), 1 refused before anything changed, 2 failed "
        "part-way (run it again to finish)");
    un->add_option("RECORD", uninstall.record,
                   "the record: a Windows path in the prefix or tree, or a path here")
        ->required();
    CLI::Option* unPrefix =
        un->add_option("--wine-prefix", uninstall.winePrefix, "the Wine prefix installed into");
    un->add_option("--root", uninstall.root, "the plain folder tree installed into")
        ->excludes(unPrefix);
    un->add_flag("--dry-run", uninstall.dryRun, "print what the undo would do, change nothing");
    un->add_flag("--json", uninstall.json, "one JSON object a line on standard output");

    std::vector<std::string> identifyFiles;
    CLI::App* id = app.add_subcommand(
        "identify", "say what each file is: a one-file installer (product, version, languages, "
                    "payload), a payload, a Morvath archive or a later volume of one, or not ours");
    id->add_option("FILE", identifyFiles, "files, or quoted wildcard patterns");
    AddInputSwitches(id, &inputSwitches);
    ToolAddJson(id);

    int code;
    if (!ToolParse(&app, argc, argv, &code))
        return code;
    if (id->parsed()) {
        std::vector<std::string> files;
        if (!ExpandEach(identifyFiles, "FILE", inputSwitches, &files))
            return ToolFinish(TOOL_USAGE);
        return ToolFinish(SetuppackIdentify(files));
    }
    if (b->parsed())
        return ToolFinish(SetuppackBuild(build));
    if (p->parsed())
        return ToolFinish(SetuppackPlan(plan));
    if (in->parsed())
        return ToolFinish(SetuppackInstall(install));
    if (un->parsed())
        return ToolFinish(SetuppackUninstall(uninstall));
    if (!inputSwitches.recursive.empty() && !read.file.empty())
        read.names.insert(read.names.begin(), read.file);  // with --recursive: all members
    std::vector<std::string> files;
    if (!ExpandInputs(inputSwitches.recursive.empty() ? read.file : "", "FILE", inputSwitches,
                      &files))
        return ToolFinish(TOOL_USAGE);
    int worst = TOOL_OK;
    for (const std::string& file : files) {
        read.file = file;
        worst = WorseExit(worst, l->parsed()   ? SetuppackList(read)
                                 : t->parsed() ? SetuppackTest(read)
                                               : SetuppackExtract(read));
    }
    return ToolFinish(worst);
}
