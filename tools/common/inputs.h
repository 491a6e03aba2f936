// Many inputs in one call: the input argument may be a quoted wildcard pattern naming
// several files (`mvarc l '*.mv'`), and --recursive DIR takes every file under DIR. Each
// input is handled on its own; the run's exit code is the worst of theirs.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace CLI {
class App;
}

struct InputSwitches {
    std::string recursive;  // --recursive DIR
};
void AddInputSwitches(CLI::App* command, InputSwitches* s);

// The files to handle, in name order: those under s.recursive, or those the argument names
// (itself when no file matches it as a pattern). False after a message when the argument
// (named `what` there) and --recursive are both missing, or a folder cannot be read.
bool ExpandInputs(const std::string& argument, const char* what, const InputSwitches& s,
                  std::vector<std::string>* inputs);

// The same for commands that take any number of inputs: the files under s.recursive, then
// those each argument names. False after a message when there are none.
bool ExpandEach(const std::vector<std::string>& arguments, const char* what, const InputSwitches& s,
                std::vector<std::string>* inputs);

// When `path` names a later volume of an archive set (docs.002, docs.003, ...) whose first
// volume (same stem, an archive's first bytes) lies beside it: that first volume, and the
// volume's number in *number. Empty otherwise.
std::string LaterVolumeOf(const std::string& path, unsigned* number);

// The worse of two exit codes: a failure over a usage error over success.
int WorseExit(int a, int b);

// The whole of a file into `out` (a std::string or a byte vector); false when it cannot be
// opened or read, errno saying why.
template <class Bytes>
bool ReadWholeFile(const std::string& path, Bytes* out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        out->insert(out->end(), buffer, buffer + n);
    int err = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    errno = err;
    return err == 0;
}
