/*
 * Builds the shared command line on CLI11. ToolStart fills the global tool context and installs
 * the clean-up of temporary files. ToolAddSwitches and ToolAddJson attach the common flags, and
 * ToolParse runs the parse, turning help, version and usage errors into an exit code. The flags
 * write straight into g_tool and into the caller's switch structs, so their values mean something
 * only after ToolParse returns true. AddExtractSwitches and AddOverwriteSwitches give both
 * extractors one spelling of their switches, and PolicyOf reduces the parsed overwrite flags to
 * one policy.
 */
#include "tools/common/switches.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>

#include "port/file_port.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"

void ToolStart(const char* name)
{
    g_tool.name = name;
    PortUseHostPaths(1);
    // This also takes the umask that the temporary files' final mode comes from, so it must run
    // before any output is begun.
    OutputCleanupInstall();
}

void ToolAddSwitches(CLI::App* app)
{
    app->set_version_flag("--version", std::string(g_tool.name) + " " + TOOL_VERSION);
    app->add_flag("-q,--quiet", g_tool.quietFlag, "print errors only, no summary");
    app->add_flag("--verbose", g_tool.verboseFlag, "also name every member");
    // With fallthrough, a command hands these flags up to the app, so -q or --verbose also work
    // after a command name.
    app->fallthrough();
}

void ToolAddJson(CLI::App* command)
{
    command->add_flag("--json", g_tool.json,
                      "Print JSON lines (a schema line, a record per member, one per input) "
                      "instead of text");
}

// The first word that is not an option, when it names no command.
static bool UnknownCommand(CLI::App* app, int argc, char** argv)
{
    std::vector<CLI::App*> commands = app->get_subcommands([](CLI::App*) { return true; });
    // A tool without commands has no command word to misspell, so everything is left to the
    // parser.
    if (commands.empty())
        return false;
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        // Words after -- are operands, never commands.
        if (word == "--")
            return false;
        // The loop returns at the first word not starting with '-', so only that word is compared.
        // With commands list and test, the word "lst" gives "unknown command (list, test)".
        if (word.empty() || word[0] == '-')
            continue;
        std::string names;
        for (CLI::App* c : commands) {
            if (c->get_name() == word)
                return false;
            names += (names.empty() ? "" : ", ") + c->get_name();
        }
        ToolError(word, "unknown command (" + names + ")", "");
        std::fprintf(stderr, "Run %s --help for the commands and their options.\n", g_tool.name);
        return true;
    }
    return false;
}

bool ToolParse(CLI::App* app, int argc, char** argv, int* exitCode)
{
    // This check comes before the parse, so a misspelt command is named in the tool's own error
    // form and ends with TOOL_USAGE.
    if (UnknownCommand(app, argc, argv)) {
        *exitCode = TOOL_USAGE;
        return false;
    }
    try {
        app->parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help or --version, on standard output
            std::ostringstream out;  // written as every other line, its failure seen
            app->exit(e, out, std::cerr);
            // ToolWrite records a failed write, so ToolFinish turns a closed or full standard
            // output into TOOL_FAILED even for --help.
            ToolWrite(out.str());
            *exitCode = ToolFinish(TOOL_OK);
            return false;
        }
        // Every other parse error goes to standard error under the tool's name, with its first
        // letter lowered, and ends with TOOL_USAGE.
        std::string what = LowerFirst(e.what());
        std::fprintf(stderr, "%s: %s\nRun %s --help for the commands and their options.\n",
                     g_tool.name, what.c_str(), g_tool.name);
        *exitCode = TOOL_USAGE;
        return false;
    }
    // -q wins when both -q and --verbose are given.
    g_tool.verbosity = g_tool.quietFlag     ? TOOL_QUIET
                       : g_tool.verboseFlag ? TOOL_VERBOSE
                                            : TOOL_NORMAL;
    // The schema line is written only after a successful parse, so help text and errors never
    // start with it.
    if (g_tool.json)
        JsonSchemaLine();
    return true;
}

void AddExtractSwitches(CLI::App* extract, ExtractSwitches* s)
{
    extract->add_option("-d,--directory,--dir", s->dir, "Destination folder (default: .)");
    CLI::Option* p =
        extract->add_flag("-p,--stdout", s->toStdout, "Write the members' data to standard output");
    if (CLI::Option* json = extract->get_option_no_throw("--json"))
        p->excludes(json);  // both would go to standard output
    extract->add_flag("--keep-both", s->keepBoth,
                      "A name taken earlier in the run gets a number (a~2.txt) instead of a "
                      "refusal");
    AddOverwriteSwitches(extract, s, "Replace existing files, read-only ones too", true);
}

void AddOverwriteSwitches(CLI::App* command, OverwriteSwitches* s, const char* alwaysHelp,
                          bool withNever)
{
    CLI::Option* o = command->add_flag("-o,--overwrite", s->always, alwaysHelp);
    // -n excludes -o, so giving both is a usage error.
    if (withNever)
        command
            ->add_flag("-n,--no-overwrite", s->never,
                       "Never replace an existing file (skip the member)")
            ->excludes(o);
}

OverwritePolicy PolicyOf(const OverwriteSwitches& s)
{
    // -o is checked first; with neither flag set the result is OVERWRITE_REPLACE.
    return s.always ? OVERWRITE_ALWAYS : s.never ? OVERWRITE_NEVER : OVERWRITE_REPLACE;
}
