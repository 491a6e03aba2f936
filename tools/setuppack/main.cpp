// setuppack build --image setup.exe --script UNPACK.INI --files DIR -o SETUP.EXE
// setuppack l|t FILE [NAME...]
// setuppack x FILE [-d DIR] [--raw] [--keep-both] [-p] [-o|-n] [--json] [NAME...]
// setuppack identify FILE... [--recursive DIR] [--json]
// setuppack plan INSTALLER...|--recursive DIR|--script UNPACK.INI --files DIR [--json] ...
// setuppack install INSTALLER|--script UNPACK.INI --files DIR --wine-prefix DIR|--root DIR ...
// setuppack uninstall RECORD --wine-prefix DIR|--root DIR [--dry-run] [--json]
// setuppack verify RECORD --wine-prefix DIR|--root DIR [--json]
// setuppack repair INSTALLER|--script UNPACK.INI --files DIR RECORD --wine-prefix DIR|--root DIR ...
// setuppack answers INSTALLER [--language N] [--output FILE]
#include <CLI/CLI.hpp>

#include "tools/common/inputs.h"
#include "tools/common/messages.h"
#include "tools/common/switches.h"
#include "tools/setuppack/host_install.h"
#include "tools/setuppack/host_undo.h"
#include "tools/setuppack/setuppack.h"

// The command line: its commands and what they were given.
struct CommandLine {
    // Each pointer is set by its Add…Command function. Run calls parsed() on nearly all of them,
    // so main must register every command before Run is reached. Because require_subcommand(1)
    // lets exactly one command be parsed, only one group of the option fields below is ever
    // filled.
    CLI::App *build = nullptr, *list = nullptr, *test = nullptr, *extract = nullptr;
    CLI::App *plan = nullptr, *install = nullptr, *uninstall = nullptr, *verify = nullptr, *identify = nullptr;
    CLI::App *answers = nullptr, *repair = nullptr;
    BuildOptions buildOptions;
    // l, t and x all bind FILE, NAME and the extract switches into this one ReadOptions.
    // RunReadCommand then rewrites its file field once for each expanded input.
    ReadOptions read;
    InputSwitches inputs;  // l, t, x, plan and identify
    PlanCommandOptions planOptions;
    std::vector<std::string> planInputs;
    InstallCommandOptions installOptions;
    // uninstall and verify each get their own copy of this type, because AddRecordOptions fills
    // both. verify's --dry-run field is never bound, so it keeps its default.
    UninstallCommandOptions uninstallOptions, verifyOptions;
    RepairCommandOptions repairOptions;
    std::vector<std::string> repairInputs;  // INSTALLER RECORD, or RECORD with --script
    AnswersCommandOptions answersOptions;
    std::vector<std::string> identifyFiles;
};

// All four options are marked required, so CLI11 rejects a build command that lacks any of them
// before SetuppackBuild is called.
static void AddBuildCommand(CLI::App* app, CommandLine* c)
{
    c->build = app->add_subcommand("build",
                                   "make a one-file installer (at most 99 members of under 2 GiB)");
    c->build->add_option("--image", c->buildOptions.image, "setup's program image")->required();
    c->build->add_option("--script", c->buildOptions.script, "the install script (UNPACK.INI)")
        ->required();
    c->build->add_option("--files", c->buildOptions.files, "folder of the files the script names")
        ->required();
    c->build->add_option("-o,--output", c->buildOptions.output, "the installer to write")
        ->required();
}

// l, t and x: one input (or a pattern naming several), then members.
static void AddReadCommands(CLI::App* app, CommandLine* c)
{
    c->list =
        app->add_subcommand("l", "list the members: stored name and size, output name and size, "
                                 "packing, date");
    c->test = app->add_subcommand(
        "t", "test: read every member and explode packed ones; an output size other than the "
             "script's is a warning (setup takes the script's sizes as estimates). The payload has "
             "no checksums: a changed byte that still explodes is not found");
    c->extract =
        app->add_subcommand("x", "extract members (an existing file is replaced unless -n; a "
                                 "read-only one only with -o)");
    // FILE is a single positional and NAME is a vector, so the first positional word becomes FILE
    // and every later one goes into names.
    for (CLI::App* sub : {c->list, c->test, c->extract}) {
        sub->add_option("FILE", c->read.file,
                        "installer or payload file, or a quoted wildcard pattern naming several");
        sub->add_option("NAME", c->read.names, "members to take (default: all)");
    }
    for (CLI::App* sub : {c->list, c->test, c->extract})
        ToolAddJson(sub);
    for (CLI::App* sub : {c->list, c->test, c->extract})
        AddInputSwitches(sub, &c->inputs);
    // Only x gets the extract switches and --raw. Since l and t never bind them, those fields keep
    // their defaults when l or t runs.
    AddExtractSwitches(c->extract, &c->read);
    c->extract->add_flag("--raw", c->read.raw,
                         "keep members as stored: packed, under their member names");
}

// The options that describe the installation and the machine, which plan and install
// share; `folderNote` starts the help of the Windows, system and temporary folders.
static void AddMachineOptions(CLI::App* command, PlanCommandOptions* o,
                              const std::string& folderNote)
{
    // plan binds these into its own PlanCommandOptions, while install binds them into
    // install.plan. Either way SetuppackPlan and SetuppackInstall read the machine description
    // from the same structure type.
    command->add_option("--script", o->script,
                        "install script of an unpacked distribution (with --files)");
    command->add_option("--files", o->files,
                        "folder of the files the script names (with --script)");
    command->add_option("--language", o->language,
                        "number, name or display name, case ignored (default 1, English)");
    command->add_option("--destination", o->destination,
                        "destination directory, a Windows path (default: the dialog's default)");
    command->add_option("--components", o->components,
                        "comma-separated: viewer, sample-art, readme, help, tyx-files, "
                        "print-driver, search (default: the installation's default selection)");
    command->add_option("--name", o->name, "personalization: name (default: not stamped)");
    command->add_option("--organisation", o->organisation, "personalization: organisation");
    // folderNote prefixes the help of the three folder options. For install, "with --root: " is
    // added, giving "with --root: the Windows directory (default C:\WINDOWS)". For plan it is the
    // empty string, and the help starts at "the Windows directory".
    command->add_option("--windows", o->windows,
                        folderNote + "the Windows directory (default C:\\WINDOWS)");
    command->add_option("--system", o->system,
                        folderNote + "the system directory (default C:\\WINDOWS\\SYSTEM)");
    command->add_option("--temp", o->temp,
                        folderNote + "the directory setup runs from after its first start (default "
                                     "C:\\TEMP)");
}

static void AddPlanCommand(CLI::App* app, CommandLine* c)
{
    CLI::App* p = c->plan = app->add_subcommand(
        "plan", "what the installer would do on a machine, without running it: "
                "files, deletions, INI settings, registry, Program Manager items, "
                "the type manager's road");
    // A vector, so plan takes zero, one or many installers. With none and no --recursive, RunPlan
    // falls back to the --script and --files form.
    p->add_option("INSTALLER", c->planInputs,
                  "one-file installers, or quoted wildcard patterns naming several");
    // plan binds --json into planOptions rather than calling ToolAddJson. SetuppackPlan and
    // SetuppackPlanOfMany read it from there.
    p->add_flag("--json", c->planOptions.json, "print the plan as JSON");
    AddMachineOptions(p, &c->planOptions, "");
    p->add_option("--type-manager", c->planOptions.typeManager,
                  "what detection finds: none, unidentified, M.m or loaded:M.m (default none)");
    // The check rejects a negative value on the command line. As a result, only an untouched
    // default can fail MachineOptions' freeKb >= 0 test, which then leaves the planner's own free
    // space in place.
    p->add_option("--free-kb", c->planOptions.freeKb,
                  "free space on the destination's drive in KB (default plenty)")
        ->check(CLI::NonNegativeNumber);
    p->add_flag("--network-node", c->planOptions.networkNode,
                "Windows runs from a network drive setup cannot write");
    AddInputSwitches(p, &c->inputs);
}

static void AddInstallCommand(CLI::App* app, CommandLine* c)
{
    InstallCommandOptions& install = c->installOptions;
    CLI::App* in = c->install = app->add_subcommand(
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
    // The pointer is kept so that --root can exclude it; CLI11 then refuses a command line that
    // gives both --root and --wine-prefix.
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
                 "write the log records (one JSON object a line) on standard output; with "
                 "--dry-run, the plan as one JSON document, as plan --json prints it");
    in->add_option("--log", install.log, "append the log records to this file");
    // The machine options land in install.plan, the PlanCommandOptions that the install later
    // plans from, next to the installer path bound above.
    AddMachineOptions(in, &install.plan, "with --root: ");
}

// The record, where its installation went, and --json: uninstall's and verify's own.
static void AddRecordOptions(CLI::App* command, UninstallCommandOptions* o)
{
    // RECORD is required here, so uninstall and verify both refuse to parse without it. The two
    // folder options exclude each other, but neither is required at this level.
    command->add_option("RECORD", o->record,
                        "the record: a Windows path in the prefix or tree, or a path here")
        ->required();
    CLI::Option* prefix =
        command->add_option("--wine-prefix", o->winePrefix, "the Wine prefix installed into");
    command->add_option("--root", o->root, "the plain folder tree installed into")->excludes(prefix);
    command->add_flag("--json", o->json, "one JSON object a line on standard output");
}

static void AddUninstallCommand(CLI::App* app, CommandLine* c)
{
    UninstallCommandOptions& o = c->uninstallOptions;
    // uninstall adds --dry-run on top of the shared record options; verify, below, adds nothing.
    CLI::App* un = c->uninstall = app->add_subcommand(
        "uninstall",
        "undo an installation from its record (INSTALL.LOG in the destination), in the reverse "
        "order: files it made are removed, files it replaced restored from their copies, INI "
        "settings, lines and registry values set back or removed, its Start Menu items and "
        "group removed; what changed since the installation is kept and reported. Exit codes: "
        "0 undone (kept items included), 1 refused before anything changed, 2 failed "
        "part-way (run it again to finish)");
    AddRecordOptions(un, &o);
    un->add_flag("--dry-run", o.dryRun, "print what the undo would do, change nothing");
}

static void AddVerifyCommand(CLI::App* app, CommandLine* c)
{
    UninstallCommandOptions& o = c->verifyOptions;
    CLI::App* v = c->verify = app->add_subcommand(
        "verify",
        "check an installation against its record (INSTALL.LOG in the destination): every "
        "file, folder, INI setting and line, registry value, Start Menu group and item it "
        "left, each ok, changed (with what differs) or missing; reads only. Exit codes: 0 all "
        "as installed, 4 something differs, 1 refused, 2 a read error");
    AddRecordOptions(v, &o);
}

static void AddRepairCommand(CLI::App* app, CommandLine* c)
{
    RepairCommandOptions& o = c->repairOptions;
    CLI::App* re = c->repair = app->add_subcommand(
        "repair",
        "put back what an installation left and is now missing or damaged, from the installer "
        "that installed it (the record's product and version, else refused), as a run of its "
        "record that verify then finds as installed and uninstall undoes: program files come "
        "back with their bytes, date and attributes (a changed one first kept as a copy beside "
        "the record's), INI settings and lines, registry values, Start Menu groups and items "
        "one by one; a setting, value or shortcut a person changed, and a changed shared file "
        "outside the installation's folder, are kept and reported. Exit codes as install's: 0 "
        "repaired (or nothing to repair), 1 refused before anything changed, 2 failed part-way "
        "(verify tells what is left; run it again)");
    // A single option named for two words takes one or two positionals. Which one is the installer
    // cannot be known until --script has been parsed, so TakeRepairInputs sorts them out after
    // parsing.
    re->add_option("INSTALLER RECORD", c->repairInputs,
                   "the one-file installer (not with --script) and the record: a Windows path "
                   "in the prefix or tree, or a path here inside it")
        ->expected(1, 2)
        ->required();
    // --script and --files fill o.install.plan, the same fields install uses. TakeRepairInputs
    // tests them to decide how many positionals to expect.
    re->add_option("--script", o.install.plan.script,
                   "install script of an unpacked distribution (with --files)");
    re->add_option("--files", o.install.plan.files,
                   "folder of the files the script names (with --script)");
    CLI::Option* prefix = re->add_option("--wine-prefix", o.install.winePrefix,
                                         "the Wine prefix installed into");
    re->add_option("--root", o.install.root, "the plain folder tree installed into")
        ->excludes(prefix);
    re->add_option("--answers", o.install.answers,
                   "the installation's answer file: its components (and its name and "
                   "organisation, for a record that does not hold them); the record's "
                   "destination and language are kept");
    re->add_flag("--dry-run", o.install.dryRun, "print what the repair would do, change nothing");
    re->add_flag("--json", o.install.json,
                 "one JSON object a line on standard output: the schema line, an item a line, "
                 "then the log records of the repair's actions");
}

// INSTALLER RECORD, or RECORD alone with --script: the usage error, or 0.
static int TakeRepairInputs(CommandLine* c)
{
    RepairCommandOptions& o = c->repairOptions;
    // Either --script or --files alone counts as the script form. For example, "repair --files D
    // A.EXE REC" expects one positional but gets two, so it is a usage error rather than a
    // planning error.
    const bool script = !o.install.plan.script.empty() || !o.install.plan.files.empty();
    // Without the script form, the command needs exactly INSTALLER RECORD. "repair A.EXE
    // C:\APP\INSTALL.LOG" has size 2, so the installer is A.EXE. With --script U.INI --files D and
    // one word REC, the size is 1.
    if (c->repairInputs.size() != (script ? 1u : 2u)) {
        ToolError("repair", script ? "takes RECORD alone with --script and --files"
                                   : "needs INSTALLER RECORD, or --script, --files and RECORD");
        return TOOL_USAGE;
    }
    if (!script)
        o.install.plan.installer = c->repairInputs[0];
    // back() is the record in both forms: index 1 when there are two words, index 0 when there is
    // one.
    o.record = c->repairInputs.back();
    return 0;
}

static void AddAnswersCommand(CLI::App* app, CommandLine* c)
{
    AnswersCommandOptions& o = c->answersOptions;
    // answers binds straight into AnswersCommandOptions and takes neither the input switches nor
    // --json.
    CLI::App* an = c->answers = app->add_subcommand(
        "answers",
        "write the answer file of an installer for SETUP.EXE /s= and install --answers: every "
        "key it can ask, each after a comment saying what it takes, filled with what an "
        "interactive run proposes (the script's destination and selection, the language the "
        "language dialog preselects); AcceptAgreement and Name are left empty, and the file is "
        "refused, naming the key, until a person fills them in");
    an->add_option("INSTALLER", o.installer, "one-file installer")->required();
    an->add_option("--language", o.language,
                   "number, name or display name of a language the installer offers (default: "
                   "English when offered, else the first offered)");
    an->add_option("--output", o.output,
                   "write the file here (a temporary file renamed over it once complete) "
                   "instead of standard output");
}

static void AddIdentifyCommand(CLI::App* app, CommandLine* c)
{
    CLI::App* id = c->identify = app->add_subcommand(
        "identify", "say what each file is: a one-file installer (product, version, languages, "
                    "payload), a payload, a Morvath archive or a later volume of one, or not ours");
    id->add_option("FILE", c->identifyFiles, "files, or quoted wildcard patterns");
    AddInputSwitches(id, &c->inputs);
    ToolAddJson(id);
}

// l, t or x over every input named; the worst of their exit codes.
static int RunReadCommand(CommandLine* c)
{
    ReadOptions& read = c->read;
    // With --recursive, the directory comes from the switch, so the word parsed as FILE is really
    // a member name. It is put first in names, and ExpandInputs receives an empty pattern. For
    // example, "x --recursive DIR README.TXT" extracts README.TXT from every input found.
    if (!c->inputs.recursive.empty() && !read.file.empty())
        read.names.insert(read.names.begin(), read.file);  // with --recursive: all members
    std::vector<std::string> files;
    // ExpandInputs fills files from the pattern or the recursive walk. When it refuses, the
    // command ends with a usage exit and no input is read.
    if (!ExpandInputs(c->inputs.recursive.empty() ? read.file : "", "FILE", c->inputs, &files))
        return TOOL_USAGE;
    int worst = TOOL_OK;
    for (const std::string& file : files) {
        // Only the file changes between inputs; names and the switches are reused unchanged for
        // each one.
        read.file = file;
        // g_tool.input is set to the input's name only when more than one input is processed, and
        // is left empty for a single one.
        g_tool.input = files.size() > 1 ? file : "";
        // Run reaches this point only when none of the other commands was parsed, and exactly one
        // must be. So when neither l nor t was parsed, the command is x. WorseExit keeps the worst
        // code over all inputs.
        worst = WorseExit(worst, c->list->parsed()   ? SetuppackList(read)
                                 : c->test->parsed() ? SetuppackTest(read)
                                                     : SetuppackExtract(read));
    }
    return worst;
}

// plan over one installer, an unpacked distribution, or many installers; the worst exit.
static int RunPlan(CommandLine* c)
{
    PlanCommandOptions& plan = c->planOptions;
    // Neither positionals nor --recursive were given, so SetuppackPlan either plans from --script
    // and --files or reports what is missing.
    if (c->planInputs.empty() && c->inputs.recursive.empty())
        return SetuppackPlan(plan);  // --script and --files, or the message that they lack
    std::vector<std::string> files;
    if (!ExpandEach(c->planInputs, "INSTALLER", c->inputs, &files))
        return TOOL_USAGE;
    // One installer without --recursive prints a plain plan, exactly as SetuppackPlan would.
    // Several, or any from --recursive, go through SetuppackPlanOfMany, which labels each plan
    // with its input. The shared planOptions has its installer field replaced for each one.
    if (files.size() == 1 && c->inputs.recursive.empty()) {
        plan.installer = files[0];
        return SetuppackPlan(plan);
    }
    int worst = TOOL_OK;
    for (const std::string& file : files) {
        plan.installer = file;
        worst = WorseExit(worst, SetuppackPlanOfMany(plan));
    }
    return worst;
}

static int Run(CommandLine* c)
{
    // identify is tested first. Its files are expanded here with the shared input switches, and
    // all of them are handed to SetuppackIdentify in one call.
    if (c->identify->parsed()) {
        std::vector<std::string> files;
        if (!ExpandEach(c->identifyFiles, "FILE", c->inputs, &files))
            return TOOL_USAGE;
        return SetuppackIdentify(files);
    }
    if (c->build->parsed())
        return SetuppackBuild(c->buildOptions);
    if (c->plan->parsed())
        return RunPlan(c);
    if (c->install->parsed())
        return SetuppackInstall(c->installOptions);
    if (c->uninstall->parsed())
        return SetuppackUninstall(c->uninstallOptions);
    if (c->verify->parsed())
        return SetuppackVerify(c->verifyOptions);
    if (c->answers->parsed())
        return SetuppackAnswers(c->answersOptions);
    // For repair, the positionals are sorted first. A usage code from TakeRepairInputs returns
    // before SetuppackRepair runs.
    if (c->repair->parsed()) {
        if (int code = TakeRepairInputs(c))
            return code;
        return SetuppackRepair(c->repairOptions);
    }
    // Falling through to here means l, t or x was parsed.
    return RunReadCommand(c);
}

int main(int argc, char** argv)
{
    ToolStart("setuppack");
    CLI::App app{"Build, list, test and extract one-file installers.\n"
                 "NAME may be a member's stored or output name or a wildcard pattern (* and ?),\n"
                 "matched without regard to case.\n"
                 "Exit codes: 0 done, 1 usage error or no such member, 2 data or I/O error.",
                 "setuppack"};
    ToolAddSwitches(&app);
    // require_subcommand(1) makes the parse fail unless exactly one command is given. Run's final
    // fallback to the read commands depends on this.
    app.require_subcommand(1);
    // The options hold references into c's fields, so c must outlive ToolParse and Run. Both are
    // called within this scope.
    CommandLine c;
    AddBuildCommand(&app, &c);
    AddReadCommands(&app, &c);
    AddPlanCommand(&app, &c);
    AddInstallCommand(&app, &c);
    AddUninstallCommand(&app, &c);
    AddVerifyCommand(&app, &c);
    AddRepairCommand(&app, &c);
    AddAnswersCommand(&app, &c);
    AddIdentifyCommand(&app, &c);
    int code;
    // When ToolParse returns false, it has stored the exit to use in code, for example after a
    // usage error or a help request, and Run is skipped.
    if (!ToolParse(&app, argc, argv, &code))
        return code;
    return ToolFinish(Run(&c));
}
