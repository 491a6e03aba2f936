// setuppack: builds one-file installers (setup's program image followed by a payload) and
// lists, tests and extracts their payloads. Exit codes and wording as tool_common.h.
#pragma once

#include <string>
#include <vector>

#include "safe_output.h"

struct BuildOptions {
    std::string image;   // setup's program image
    std::string script;  // the install script, stored as member UNPACK.INI
    std::string files;   // folder holding the files the script names
    std::string output;
};
int SetuppackBuild(const BuildOptions& options);

struct ReadOptions {
    std::string file;
    std::vector<std::string> names;  // names or wildcard patterns; none: every member
    std::string dir = ".";
    bool raw = false;     // keep members as stored, under their member names
    bool toStdout = false;
    OverwritePolicy policy = OVERWRITE_REPLACE;
};
int SetuppackList(const ReadOptions& options);
int SetuppackTest(const ReadOptions& options);
int SetuppackExtract(const ReadOptions& options);
