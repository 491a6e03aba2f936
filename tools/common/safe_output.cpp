#include "tools/common/safe_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"

namespace {

// Temporary files open at this moment, for the signal handler.
constexpr int CLEANUP_SLOTS = 8;
constexpr int TEMP_NAME_CHARS = 64;
constexpr int TEMP_NAME_TRIES = 1000;

// A slot is free, claimed by a thread about to create its file, or holding a file that
// exists (the only state the handler removes by).
enum { SLOT_FREE, SLOT_CLAIMED, SLOT_LIVE };
struct CleanupSlot {
    std::atomic<int> state;
    int dirFd;
    char name[TEMP_NAME_CHARS];
};

struct CleanupTable {
    CleanupSlot slots[CLEANUP_SLOTS];
    mode_t umask;
    pid_t pid;  // in every temporary name, so that runs side by side never meet
    std::atomic<unsigned> counter;
};
CleanupTable s_cleanup;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// A thread that writes files behind the main one holds the clean-up signals off for good,
// so the handler runs elsewhere, possibly while that thread is between a create and its
// slot's record. The handler says the run is ending and waits for such threads; a thread
// that sees the run ending creates nothing more. Lock-free atomics, safe in a handler.
std::atomic<int> s_creating{0};  // threads between a create and its record
std::atomic<bool> s_ending{false};
thread_local bool t_signalsHeldForGood = false;

void OnSignal(int sig)
{
    s_ending = true;
    while (s_creating.load() != 0)
        sched_yield();
    for (CleanupSlot& s : s_cleanup.slots)
        if (s.state.load() == SLOT_LIVE)
            unlinkat(s.dirFd, s.name, 0);
    signal(sig, SIG_DFL);
    raise(sig);
}

// Counts the calling thread among those between a create and its record while it lives.
struct CreatingTemporary {
    CreatingTemporary() { s_creating++; }
    ~CreatingTemporary() { s_creating--; }
};

void Fail(OutputProblem* p, const char* code, const std::string& happened, const std::string& cause)
{
    p->code = code;
    p->happened = happened;
    p->cause = cause;
}

const char kReplace[] = "cannot replace the existing file";

}  // namespace

bool FileIdOf(const std::string& path, FileId* id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    *id = FileId{st.st_dev, st.st_ino};
    return true;
}

static void BlockCleanupSignals(sigset_t* old)
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, old);
}

CleanupSignalsHeld::CleanupSignalsHeld()
{
    if (!t_signalsHeldForGood)
        BlockCleanupSignals(&old);
}

CleanupSignalsHeld::~CleanupSignalsHeld()
{
    if (!t_signalsHeldForGood)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void HoldCleanupSignalsForGood()
{
    sigset_t old;
    BlockCleanupSignals(&old);
    t_signalsHeldForGood = true;
}

void CatchCleanupSignals(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : kCleanupSignals) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;  // an ignored signal stays ignored (nohup, background jobs)
        sigaction(sig, &sa, nullptr);
    }
}

void OutputCleanupInstall()
{
    s_cleanup.umask = umask(0);
    umask(s_cleanup.umask);
    s_cleanup.pid = getpid();
    CatchCleanupSignals(OnSignal);
}

std::string OutputTemporaryStart()
{
    return "." + std::string(g_tool.name) + "-" + std::to_string((long)s_cleanup.pid) + "-";
}

int OpenFolder(const std::string& path, bool create, OutputProblem* problem)
{
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        if (ec) {
            Fail(problem, "folder", "cannot make the folder", Cause(ec.value()));
            return -1;
        }
    }
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(problem, "folder", "cannot open the folder", Cause(errno));
    return fd;
}

// Enters `part` in `parent` without following a link: opened when it exists, made first when
// missing (straight away below a folder this run made, where it can't exist yet).
static int EnterFolder(int parent, bool parentMade, const std::string& part, bool* made,
                       OutputProblem* problem)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    *made = false;
    int fd = parentMade ? -1 : openat(parent, part.c_str(), flags);
    if (fd < 0 && (parentMade || errno == ENOENT)) {
        if (mkdirat(parent, part.c_str(), 0777) == 0) {
            *made = true;
        } else if (errno != EEXIST) {
            Fail(problem, "folder", "cannot make the folder " + ShowName(part), Cause(errno));
            return -1;
        }
        fd = openat(parent, part.c_str(), flags);
    }
    if (fd >= 0)
        return fd;
    int err = errno;
    struct stat st;
    if (fstatat(parent, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        Fail(problem, "link", "cannot enter the folder " + ShowName(part),
             "symbolic link (not followed)");
    else
        Fail(problem, "folder", "cannot enter the folder " + ShowName(part), Cause(err));
    return -1;
}

OutputStart OutputCheck(int dirFd, const std::string& name, const OutputRules& rules,
                        OutputProblem* problem)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return OUTPUT_READY;
        Fail(problem, ErrorCodeOf(errno), "cannot reach the file", Cause(errno));
        return OUTPUT_FAILED;
    }
    if (S_ISLNK(st.st_mode)) {
        Fail(problem, "link", kReplace, "symbolic link (not followed)");
        return OUTPUT_FAILED;
    }
    if (S_ISDIR(st.st_mode)) {
        Fail(problem, "exists", kReplace, Cause(EISDIR));
        return OUTPUT_FAILED;
    }
    if (!S_ISREG(st.st_mode)) {
        Fail(problem, "exists", kReplace, "not a regular file");
        return OUTPUT_FAILED;
    }
    for (const FileId& in : rules.inputs)
        if (in.dev == st.st_dev && in.ino == st.st_ino) {
            Fail(problem, "same-file", kReplace, "it is a file being read");
            return OUTPUT_FAILED;
        }
    if (rules.policy == OVERWRITE_NEVER) {
        Fail(problem, "exists", "skipped", "the file exists");
        return OUTPUT_SKIPPED;
    }
    if (rules.policy == OVERWRITE_REPLACE && !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
        Fail(problem, "read-only", kReplace, "read-only file");
        return OUTPUT_FAILED;
    }
    return OUTPUT_READY;
}

static void CloseLevelsFrom(FolderChain* chain, size_t keep)
{
    while (chain->levels.size() > keep) {
        if (chain->retired)
            chain->retired->push_back(chain->levels.back().fd);
        else
            close(chain->levels.back().fd);
        chain->levels.pop_back();
    }
}

int FolderChainEnter(FolderChain* chain, const std::vector<std::string>& folders,
                     OutputProblem* problem)
{
    size_t keep = 0;
    while (keep < chain->levels.size() && keep < folders.size() &&
           chain->levels[keep].name == folders[keep])
        keep++;
    CloseLevelsFrom(chain, keep);
    for (size_t i = keep; i < folders.size(); i++) {
        const FolderLevel* parent = i ? &chain->levels[i - 1] : nullptr;
        FolderLevel level;
        level.name = folders[i];
        level.fd = EnterFolder(parent ? parent->fd : chain->root, parent && parent->made,
                               folders[i], &level.made, problem);
        if (level.fd < 0)
            return -1;
        chain->levels.push_back(level);
    }
    return chain->levels.empty() ? chain->root : chain->levels.back().fd;
}

void FolderChainClose(FolderChain* chain) { CloseLevelsFrom(chain, 0); }

// The temporary file of out in dirFd, recorded in a clean-up slot. A signal between the
// create and the slot's record would leave the file behind, so the clean-up signals wait for
// both (and a handler on another thread waits for them). The rest needs no such guard: the
// handler removes a live slot's name, and once the file has been renamed or removed that
// name is gone.
static OutputStart CreateTemporary(SafeOutput* out, int dirFd, OutputProblem* problem)
{
    CleanupSignalsHeld held;
    CreatingTemporary creating;
    if (s_ending) {
        Fail(problem, "write", "cannot create the temporary file", "the run is ending");
        return OUTPUT_FAILED;
    }
    int slot = 0;
    for (int expected = SLOT_FREE; slot < CLEANUP_SLOTS; slot++, expected = SLOT_FREE)
        if (s_cleanup.slots[slot].state.compare_exchange_strong(expected, SLOT_CLAIMED))
            break;
    if (slot == CLEANUP_SLOTS) {
        Fail(problem, "write", "cannot create the temporary file", "too many open at once");
        return OUTPUT_FAILED;
    }
    CleanupSlot* s = &s_cleanup.slots[slot];
    for (int tries = 0; tries < TEMP_NAME_TRIES; tries++) {
        std::snprintf(s->name, sizeof s->name, ".%s-%ld-%u.tmp", g_tool.name, (long)s_cleanup.pid,
                      s_cleanup.counter++);
        // Created with the final mode (the umask applies), so the commit has nothing to
        // change but for a read-only member.
        out->fd =
            openat(dirFd, s->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out->fd >= 0 || errno != EEXIST)
            break;
    }
    if (out->fd < 0) {
        Fail(problem, ErrorCodeOf(errno), "cannot create the temporary file", Cause(errno));
        s->state = SLOT_FREE;
        return OUTPUT_FAILED;
    }
    s->dirFd = dirFd;
    s->state = SLOT_LIVE;
    out->slot = slot;
    out->temp = s->name;
    return OUTPUT_READY;
}

OutputStart OutputBegin(SafeOutput* out, int dirFd, const std::string& name,
                        const OutputRules& rules, OutputProblem* problem)
{
    out->dirFd = dirFd;
    out->name = name;
    out->fd = -1;
    out->direct = false;
    out->slot = -1;

    struct stat st;
    bool missing = false;  // nothing stands at the target: no rule to look at
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        missing = errno == ENOENT;
    } else {
        struct stat target = st;
        bool device = rules.allowDevice &&
                      (!S_ISLNK(st.st_mode) || fstatat(dirFd, name.c_str(), &target, 0) == 0) &&
                      (S_ISCHR(target.st_mode) || S_ISFIFO(target.st_mode));
        if (device) {
            // A device or pipe: written in place, as the user asked, and never removed.
            out->fd = openat(dirFd, name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (out->fd < 0) {
                Fail(problem, ErrorCodeOf(errno), "cannot open for writing", Cause(errno));
                return OUTPUT_FAILED;
            }
            out->direct = true;
            return OUTPUT_READY;
        }
    }
    OutputStart check = missing ? OUTPUT_READY : OutputCheck(dirFd, name, rules, problem);
    return check == OUTPUT_READY ? CreateTemporary(out, dirFd, problem) : check;
}

// The folder and the name of a path given on the command line; false when it names a folder.
static bool SplitPath(const std::string& path, std::string* folder, std::string* name,
                      OutputProblem* problem)
{
    size_t slash = path.find_last_of('/');
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name->empty() || *name == "." || *name == "..") {
        Fail(problem, "name", "cannot write", "names a folder, not a file");
        return false;
    }
    return true;
}

// The folder a path names its file in, opened, and the file's name there; -1 with the
// problem.
static int OpenParent(const std::string& path, std::string* name, OutputProblem* problem)
{
    std::string folder;
    if (!SplitPath(path, &folder, name, problem))
        return -1;
    return OpenFolder(folder, false, problem);
}

OutputStart OutputCheckPath(const std::string& path, const OutputRules& rules,
                            OutputProblem* problem)
{
    std::string name;
    int dirFd = OpenParent(path, &name, problem);
    if (dirFd < 0)
        return OUTPUT_FAILED;
    OutputStart check = OutputCheck(dirFd, name, rules, problem);
    close(dirFd);
    return check;
}

OutputStart OutputBeginPath(SafeOutput* out, const std::string& path, const OutputRules& rules,
                            OutputProblem* problem)
{
    std::string name;
    int dirFd = OpenParent(path, &name, problem);
    if (dirFd < 0)
        return OUTPUT_FAILED;
    OutputStart start = OutputBegin(out, dirFd, name, rules, problem);
    if (start != OUTPUT_READY)
        close(dirFd);
    else
        out->ownsDir = true;
    return start;
}

bool OutputWrite(SafeOutput* out, const void* data, size_t size, OutputProblem* problem)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(out->fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(problem, ErrorCodeOf(n < 0 ? errno : ENOSPC), "cannot write",
                 Cause(n < 0 ? errno : ENOSPC));
            return false;
        }
        p += n;
        size -= (size_t)n;
    }
    return true;
}

// The slot is let go only after the name is gone (renamed or removed): a signal before that
// removes the file, one after it finds nothing to remove.
static void Release(SafeOutput* out, bool removeTemp)
{
    if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    if (out->slot >= 0) {
        if (removeTemp)
            unlinkat(out->dirFd, out->temp.c_str(), 0);
        s_cleanup.slots[out->slot].state = SLOT_FREE;
        out->slot = -1;
    }
    if (out->ownsDir)
        close(out->dirFd);
    out->ownsDir = false;
}

bool OutputCommit(SafeOutput* out, bool readOnly, OutputProblem* problem)
{
    if (out->direct) {
        int fd = out->fd;
        out->fd = -1;
        bool ok = close(fd) == 0;
        if (!ok)
            Fail(problem, ErrorCodeOf(errno), "cannot write", Cause(errno));
        Release(out, false);
        return ok;
    }
    const mode_t writeBits = S_IWUSR | S_IWGRP | S_IWOTH;
    if (readOnly && fchmod(out->fd, 0666 & ~s_cleanup.umask & ~writeBits) != 0) {
        Fail(problem, "write", "cannot set the file's mode", Cause(errno));
        Release(out, true);
        return false;
    }
    int fd = out->fd;
    out->fd = -1;
    if (close(fd) != 0) {
        Fail(problem, ErrorCodeOf(errno), "cannot write", Cause(errno));
        Release(out, true);
        return false;
    }
    if (renameat(out->dirFd, out->temp.c_str(), out->dirFd, out->name.c_str()) != 0) {
        Fail(problem, ErrorCodeOf(errno), kReplace, Cause(errno));
        Release(out, true);
        return false;
    }
    Release(out, false);
    return true;
}

void OutputAbandon(SafeOutput* out) { Release(out, !out->direct); }

MemberOutcome ReportOutput(const std::string& shown, OutputStart start,
                           const OutputProblem& problem)
{
    std::string message = problem.happened + (problem.cause.empty() ? "" : ": " + problem.cause);
    if (start == OUTPUT_SKIPPED) {
        ToolNotice(MemberWhat(shown), problem.happened, problem.cause);
        return MemberOutcome{"kept", problem.code, message};
    }
    ToolError(MemberWhat(shown), problem.happened, problem.cause);
    return Failed(problem.code, message);
}
