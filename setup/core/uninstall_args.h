// The command line of an uninstall: "/u=RECORD" with "/q" (no dialogs) and "/log=PATH" (the
// uninstall's log) before or after it, each switch at the start of the line or after a
// blank, its letters in either case. A path with blanks is quoted: /u="C:\My Apps\INSTALL.LOG".
#pragma once

#include <string>

struct UninstallArgs {
    std::string record;
    std::string log;  // "" for the default
    bool quiet = false;
};

// true when the command line asks for an uninstall; false when it has no /u=, or a /u= or
// /log= without a value or with an unclosed quote (then error says which).
bool ParseUninstallArgs(const std::string& commandLine, UninstallArgs* args, std::string* error);
