// The command line of an uninstall: "/u=RECORD" with "/q" (no dialogs) and "/log=PATH" (the
// uninstall's log) before or after it, the letters in either case; or of a check of the
// installation against its record, "/verify=RECORD", which opens no window and takes "/log=". The arguments are split
// as the C runtime splits them, so a path with blanks is quoted, the value or the whole
// argument: /u="C:\My Apps\INSTALL.LOG" or "/u=C:\My Apps\INSTALL.LOG".
#pragma once

#include <string>

struct UninstallArgs {
    std::string record;
    std::string log;  // "" for the default
    bool quiet = false;
    bool verify = false;  // /verify=: only a check, nothing changes
};

// The value of the first argument "/name=VALUE" (name in either case) of the command line
// split as above, its quotes taken off; false when there is none.
bool CommandLineSwitch(const std::string& commandLine, const char* name, std::string* value);

// true when the command line asks for an uninstall or a check; false when it has neither
// /u= nor /verify=, or when one of them or /log= has no value (then error says which).
bool ParseUninstallArgs(const std::string& commandLine, UninstallArgs* args, std::string* error);
