// Output that never loses a user's file. Data goes to a temporary file created exclusively
// (0600, no link followed) in the target's own folder and is renamed over the target only
// once complete and checked; it then has mode 0666 less the umask, without write bits for
// a read-only member. Below a destination folder no link is followed. SIGINT, SIGTERM,
// SIGHUP and SIGXFSZ (when not ignored) remove the temporary files open at the time;
// nothing else is ever removed.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct FileId {
    dev_t dev;
    ino_t ino;
};
// The identity of an existing file (links followed); false when it cannot be reached.
bool FileIdOf(const std::string& path, FileId* id);

enum OverwritePolicy {
    OVERWRITE_REPLACE,  // default: an existing writable file is replaced
    OVERWRITE_ALWAYS,   // -o: read-only files too
    OVERWRITE_NEVER,    // -n: an existing file is kept and the member skipped
};

struct OutputRules {
    OverwritePolicy policy = OVERWRITE_REPLACE;
    bool allowDevice = false;    // a device or pipe at the target is written in place (dcl)
    std::vector<FileId> inputs;  // the files being read, never replaced
};

// What went wrong, worded for ToolError: "cannot replace the existing file", "read-only file".
struct OutputProblem {
    std::string happened, cause;
};

struct SafeOutput {
    int dirFd = -1;
    bool ownsDir = false;  // dirFd was opened by OutputBeginPath
    std::string name;      // the target's name in dirFd
    std::string temp;      // the temporary file's name in dirFd
    int fd = -1;
    bool direct = false;  // a device or pipe written in place: no temporary, never removed
    int slot = -1;        // entry in the clean-up table
};

enum OutputStart {
    OUTPUT_READY,
    OUTPUT_SKIPPED,
    OUTPUT_FAILED
};

// The signal handlers and the umask the final mode is taken from (ToolStart calls it).
void OutputCleanupInstall();

// The destination folder as the user named it (links in it are the user's choice), made
// with its parents when `create` is set; -1 with the problem.
int OpenFolder(const std::string& path, bool create, OutputProblem* problem);
// The folder below `root` that the path components lead to, each made when missing and
// none followed when it is a link; -1 with the problem. The caller closes the result when
// it is not `root`.
int OpenBelow(int root, const std::vector<std::string>& folders, OutputProblem* problem);

// What stands at the target `name` in `dirFd`, against the rules: a link, a folder or
// another kind of file, a file being read and, unless the policy says otherwise, a
// read-only file are kept (OUTPUT_FAILED); an existing file under -n is OUTPUT_SKIPPED.
// The one rule of every tool that replaces files; OutputBegin applies it.
OutputStart OutputCheck(int dirFd, const std::string& name, const OutputRules& rules,
                        OutputProblem* problem);
// The same for a path given on the command line.
OutputStart OutputCheckPath(const std::string& path, const OutputRules& rules,
                            OutputProblem* problem);
// Prepares the target `name` in `dirFd`: checks what stands there against the rules and
// creates the temporary file.
OutputStart OutputBegin(SafeOutput* out, int dirFd, const std::string& name,
                        const OutputRules& rules, OutputProblem* problem);
// The same for a path given on the command line (its folder is opened here).
OutputStart OutputBeginPath(SafeOutput* out, const std::string& path, const OutputRules& rules,
                            OutputProblem* problem);
// Writes all of it; false with errno's text in the problem.
bool OutputWrite(SafeOutput* out, const void* data, size_t size, OutputProblem* problem);
// Sets the final mode and renames the temporary file over the target.
bool OutputCommit(SafeOutput* out, bool readOnly, OutputProblem* problem);
// Removes the temporary file (never the target).
void OutputAbandon(SafeOutput* out);
