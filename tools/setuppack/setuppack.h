// setuppack: builds one-file installers (setup's program image followed by a payload) and
// lists, tests and extracts their payloads. Exit codes and wording as tools/common/messages.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/common/safe_output.h"
#include "tools/common/switches.h"

struct BuildOptions {
    std::string image;   // setup's program image
    std::string script;  // the install script, stored as member UNPACK.INI
    std::string files;   // folder holding the files the script names
    std::string output;
};
int SetuppackBuild(const BuildOptions& options);

struct ReadOptions : ExtractSwitches {
    std::string file;
    std::vector<std::string> names;  // names or wildcard patterns; none: every member
    bool raw = false;                // keep members as stored, under their member names
};
int SetuppackList(const ReadOptions& options);
int SetuppackTest(const ReadOptions& options);
int SetuppackExtract(const ReadOptions& options);
struct PayloadReader;
// The install script of the open payload, whole; false when it has none or it cannot be read.
bool PayloadScriptText(PayloadReader* payload, std::string* text);

// setuppack identify: what each file is, one line (or --json record) a file.
int SetuppackIdentify(const std::vector<std::string>& files);

// setuppack plan: the defaults describe a fresh Windows 3.1 machine.
struct PlanCommandOptions {
    std::string installer;      // a one-file installer, or
    std::string script, files;  // an unpacked distribution
    bool json = false;
    std::string language = "1";  // number, script name or display name
    std::string destination;     // "" for the dialog's default
    std::string components;      // "" for the default selection
    std::string name, organisation;
    std::string windows = "C:\\WINDOWS", system = "C:\\WINDOWS\\SYSTEM", temp = "C:\\TEMP";
    std::string typeManager = "none";
    int64_t freeKb = -1;  // -1: plenty
    bool networkNode = false;
};
int SetuppackPlan(const PlanCommandOptions& options);
// The plan of options.installer as one of many: its text under "==> INSTALLER <==", or with
// --json its document with "input" and "exit" first; an installer that cannot be planned
// gives {"input": ..., "exit": N} and its message on standard error. The exit code.
int SetuppackPlanOfMany(const PlanCommandOptions& options);

// The plan of the command's options; 0, or the exit code after an error message. With a
// reader, the members' installed content and attributes stay readable through it (the
// payload stays open until its close, or until the reader goes).
struct Plan;
struct PlanMemberReader {
    std::function<bool(const std::string& member, uint16_t packing, std::string* content)> content;
    std::function<bool(const std::string& member, uint16_t* attributes)> attributes;
    std::function<void()> close;  // closes the payload, once its members are no more read
};
int PlanFromCommand(const PlanCommandOptions& options, Plan* plan, PlanMemberReader* reader);

// setuppack answers: the answer file of an installer, on standard output or into output.
struct AnswersCommandOptions {
    std::string installer;
    std::string language;  // "" for the one the language dialog would preselect
    std::string output;    // "" for standard output
};
int SetuppackAnswers(const AnswersCommandOptions& options);
