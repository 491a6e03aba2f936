// The command line of a run on an installation's record: an uninstall, "/u=RECORD", or a
// repair from the installer itself, "/repair=RECORD", with "/q" (no dialogs) and "/log=PATH"
// (the run's log) before or after it, the letters in either case; or a check of the
// installation against its record, "/verify=RECORD", which opens no window and takes
// "/log=". One command line asks for one of them. The arguments are split as the C runtime
// splits them, so a path with blanks is quoted, the value or the whole argument:
// /u="C:\My Apps\INSTALL.LOG" or "/u=C:\My Apps\INSTALL.LOG".
#pragma once

#include <string>

struct UninstallArgs {
    std::string record;
    std::string log;  // "" for the default
    bool quiet = false;
    bool verify = false;  // /verify=: only a check, nothing changes
    bool repair = false;  // /repair=: what is missing or damaged is put back
};

// The value of the first argument "/name=VALUE" (name in either case) of the command line
// split as above, its quotes taken off; false when there is none.
bool CommandLineSwitch(const std::string& commandLine, const char* name, std::string* value);

// true when the command line asks for an uninstall, a check or a repair; false when it has
// none of /u=, /verify= and /repair=, when one of them or /log= has no value, or when it
// asks for two of them (then error says why; args tells which was asked first, so that the
// refusal is logged by that run).
bool ParseUninstallArgs(const std::string& commandLine, UninstallArgs* args, std::string* error);
