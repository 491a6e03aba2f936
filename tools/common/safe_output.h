// Output that never loses a user's file. Data goes to a temporary file created exclusively
// (no link followed) in the target's own folder and is renamed over the target only once
// complete and checked. It is created with its final mode, 0666 less the umask; a
// read-only member loses the write bits at the commit. Below a destination folder no link
// is followed. SIGINT, SIGTERM, SIGHUP and SIGXFSZ (when not ignored) remove the temporary
// files open at the time; nothing else is ever removed.
//
// An extraction writes thousands of small files, so each one costs only what these rules
// need: the check of what stands at the target, the exclusive create (the clean-up signals
// held off around it), the data, the date on the open handle, the close and one rename
// relative to a folder handle kept for the run.
#pragma once

#include <csignal>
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

// What went wrong, worded for ToolError: "cannot replace the existing file", "read-only file",
// and its stable word for --json records: link, exists, read-only, same-file, folder, name,
// no-space, write.
struct OutputProblem {
    std::string code, happened, cause;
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
// How the names of this run's temporary files begin (".setuppack-PID-"); a number and
// ".tmp" follow. A record writes it ahead, so that a later run knows a kill's leftovers.
std::string OutputTemporaryStart();
// `handler` for every clean-up signal that is not ignored (a tool started with nohup or in
// the background keeps it so): for a command that keeps temporary files of its own (mvarc a).
void CatchCleanupSignals(void (*handler)(int));
// Holds the clean-up signals off in the calling thread for the rest of its life: for a
// thread that writes files behind the main one, so that the handler runs on the main
// thread, where it waits for this thread's temporary file and its record to agree.
void HoldCleanupSignalsForGood();
// Holds the clean-up signals off while it lives, so that a temporary file and the record
// the handler removes it by change together.
struct CleanupSignalsHeld {
    sigset_t old;
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
};

// The destination folder as the user named it (links in it are the user's choice), made
// with its parents when `create` is set; -1 with the problem.
int OpenFolder(const std::string& path, bool create, OutputProblem* problem);

// The folders below a destination that members go to, kept open for the run. A member in
// the folder of the one before costs no system call, one in another folder only the
// components that differ. Each component is entered once, without following a link, and
// its handle is what later members use: a folder swapped for a link while the run goes on
// is never followed. Below a folder this run made, folders are made straight away;
// elsewhere an existing folder is opened and only a missing one made.
struct FolderLevel {
    std::string name;
    int fd = -1;
    bool made = false;  // made by this run
};
struct FolderChain {
    int root = -1;  // the destination, the caller's to close
    std::vector<FolderLevel> levels;  // levels[i] holds the first i + 1 components
    // When set, the handles of folders left go here instead of being closed, for the
    // caller to close once files still on their way into them are written.
    std::vector<int>* retired = nullptr;
};
// The folder below the chain's root that the path components lead to, each made when
// missing and none followed when it is a link; -1 with the problem. The handle stays the
// chain's.
int FolderChainEnter(FolderChain* chain, const std::vector<std::string>& folders,
                     OutputProblem* problem);
// Closes the chain's folders (not its root).
void FolderChainClose(FolderChain* chain);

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
// Takes the write bits off a read-only member's file, closes it and renames it over the target.
bool OutputCommit(SafeOutput* out, bool readOnly, OutputProblem* problem);
// Says what became of an output that did not start (a notice when skipped, an error when it
// failed) and gives it as a member's outcome: kept or failed.
struct MemberOutcome;
MemberOutcome ReportOutput(const std::string& shown, OutputStart start,
                           const OutputProblem& problem);
// Removes the temporary file (never the target).
void OutputAbandon(SafeOutput* out);
