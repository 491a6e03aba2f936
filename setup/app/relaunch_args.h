// The relaunched copy's command line: "/d=SOURCE /n=N /f=N /l=LANGUAGE /a=ADMIN".
#pragma once

// 1 when the whole relaunch command line was understood, else 0. Fills SourceDirectory,
// LanguageNumber and AdminInstall as far as the arguments were read.
int ParseRelaunchArguments(const char* commandLine);

// 1 when the first "/"-separated token starts with "a" or "A" (the administrator install
// asked for on the distribution medium).
int WantsAdminInstall(const char* commandLine);
