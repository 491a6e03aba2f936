// setuppack: builds one-file installers (setup's program image followed by a payload) and
// lists, tests and extracts their payloads. Exit codes as host_tool.h.
#pragma once

#include <string>
#include <vector>

struct BuildOptions {
    std::string image;   // setup's program image
    std::string script;  // the install script, stored as member UNPACK.INI
    std::string files;   // folder holding the files the script names
    std::string output;
};
int SetuppackBuild(const BuildOptions& options);

int SetuppackList(const std::string& file);
int SetuppackTest(const std::string& file);
int SetuppackExtract(const std::string& file, const std::string& dir, bool raw,
                     const std::vector<std::string>& names);

// Reads a whole open member (PayloadOpenMemberAt) into memory, exploding it when
// explode is set. Returns an error text, or null on success.
const char* ReadMember(int index, bool explode, std::vector<uint8_t>* out);
