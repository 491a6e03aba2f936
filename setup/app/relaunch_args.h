// The relaunched copy's command line: "/d=SOURCE /n=N /f=N /l=LANGUAGE /a=ADMIN", then
// "/r=FILE" or "/s=FILE" when the first start had one.
#pragma once

// 1 when the whole relaunch command line was understood, else 0. Fills SourceDirectory,
// LanguageNumber and AdminInstall as far as the arguments were read.
int ParseRelaunchArguments(const char* commandLine);

// 1 when the first "/"-separated token starts with "a" or "A" (the administrator install
// asked for on the distribution medium).
int WantsAdminInstall(const char* commandLine);

// The answer file of an unattended run: the value of the first "/s=" or "/S=" at the start
// of the command line or after a blank, which runs to the end of the command line (a path
// may hold blanks and slashes), trailing blanks and enclosing quotes removed. 1 when there
// is one and it fits in out; else 0 and out is "".
int AnswerFileArgument(const char* commandLine, char* out, int size);

// The answer file an interactive run records (SETUP.EXE /r=FILE or /R=FILE): an argument of
// its own, split as the C runtime splits a command line, so that a path with blanks is
// quoted as /u= takes it (/r="C:\My Files\A.INI"). 1 when there is one with a value that
// fits in out; else 0 and out is "".
int RecordFileArgument(const char* commandLine, char* out, int size);
