// setuppack install: the plan of an installer carried out on this machine, into a Wine
// prefix or a plain folder tree, with the log of an unattended installation.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "port/cp1252.h"
#include "tools/setuppack/host_install.h"
#include "tools/setuppack/host_undo.h"
#include "setup/core/answers.h"
#include "setup/core/install_record.h"
#include "setup/core/install_rules.h"
#include "setup/core/log_record.h"
#include "setup/core/payload.h"
#include "setup/core/plan.h"
#include "setup/core/plan_executor.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"

namespace {

// The exit codes of install: 1 for refusals found before any action is tried, 2 for a run that did
// not complete (or a root folder that could not be made), 3 for a completed run that needs a
// restart it may not do.
enum InstallExit {
    INSTALL_DONE = 0,
    INSTALL_NOTHING_CHANGED = 1,
    INSTALL_FAILED = 2,
    INSTALL_RESTART_NEEDED = 3,  // Windows would restart; the script or the answers forbid it
};
// 64 KiB; the reader asks for one byte more so that a longer file shows itself.
constexpr size_t ANSWER_FILE_MAX = 1 << 16;
constexpr int64_t KB = 1024;

bool ReadAnswerFile(const std::string& path, std::string* text)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    text->resize(ANSWER_FILE_MAX + 1);
    size_t n = std::fread(&(*text)[0], 1, text->size(), f);
    // A file of exactly 65536 bytes passes; 65537 reads the extra byte and is refused with EFBIG;
    // a read error with no errno set counts as EIO.
    int err = std::ferror(f) ? (errno ? errno : EIO) : n > ANSWER_FILE_MAX ? EFBIG : 0;
    std::fclose(f);
    text->resize(n);
    errno = err;  // what the message names, not what an earlier call left
    return err == 0;
}

// The answers as the plan's options: 0, or the exit code after the message.
int TakeAnswers(const std::string& file, InstallCommandOptions* o, Answers* answers)
{
    std::string text;
    if (!ReadAnswerFile(file, &text)) {
        ToolError(file, "cannot read the answer file",
                  errno == EFBIG ? "larger than " + std::to_string(ANSWER_FILE_MAX / 1024) + " KiB"
                                 : Cause(errno));
        return INSTALL_NOTHING_CHANGED;
    }
    char reason[ANSWER_REASON_SIZE] = "";
    // The selection the destination dialog starts with, as a byte, is what ReadAnswers falls back
    // on for components the answers do not set.
    uint8_t defaults = (uint8_t)DestinationDialogSelection(StartSelection());
    if (!ReadAnswers(text.data(), text.size(), defaults, answers, reason, sizeof reason)) {
        ToolError(file, "is refused", Utf8Text(reason));
        return INSTALL_NOTHING_CHANGED;
    }
    if (!answers->acceptAgreement) {
        ToolError(file, "declines the agreement", "nothing is installed");
        return INSTALL_NOTHING_CHANGED;
    }
    PlanCommandOptions& p = o->plan;
    // A language of 0 leaves the command's language option as it was.
    if (answers->language)
        p.language = std::to_string(answers->language);
    // Destination, name and organisation replace the command's options even when the answers leave
    // them empty.
    p.destination = Utf8Text(answers->destination);
    // Components are named only when the answers give them: each set bit adds its name in
    // PlanComponentNames order, comma-separated, e.g. "a,b" for two bits.
    if (answers->componentsGiven) {
        p.components.clear();
        for (const PlanComponentName& c : PlanComponentNames)
            if (answers->components & c.bit)
                p.components += (p.components.empty() ? "" : ",") + std::string(c.name);
        if (p.components.empty())
            p.components = ",";  // an empty selection, not the default one
    }
    p.name = Utf8Text(answers->name);
    p.organisation = Utf8Text(answers->organisation);
    return 0;
}

int OpenLog(const std::string& path)
{
    // O_APPEND adds each run after the last one's lines, O_NOFOLLOW refuses a link as the log's
    // last path part, and 0666 is narrowed by the umask.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// Every action into the log as it is carried out: the executor it wraps does the action, the
// host executor says how it went.
class LoggedExecutor : public PlanExecutor {
public:
    // Sits between CarryOutPlan and the recorder's executor, so an action is recorded, carried out
    // by the host executor and only then logged with its result.
    LoggedExecutor(PlanExecutor* inner, const HostExecutor& host, const HostRecorder& recorder,
                   InstallLog* log)
        : inner_(inner), host_(host), recorder_(recorder), log_(log)
    {
    }
    bool File(const PlanAction& a) override { return Log(a, inner_->File(a)); }
    bool Delete(const PlanAction& a) override { return Log(a, inner_->Delete(a)); }
    bool Ini(const PlanAction& a) override { return Log(a, inner_->Ini(a)); }
    bool Registry(const PlanAction& a) override { return Log(a, inner_->Registry(a)); }
    bool Association(const PlanAction& a) override { return Log(a, inner_->Association(a)); }
    bool Progman(const PlanAction& a) override { return Log(a, inner_->Progman(a)); }
    bool TypeManager(const PlanAction& a) override { return Log(a, inner_->TypeManager(a)); }
    // Marks and the halt check pass through unlogged and uncounted.
    bool Mark(const PlanMark& m) override { return inner_->Mark(m); }
    bool Halted() const override { return inner_->Halted(); }

    int done = 0, failed = 0;

private:
    bool Log(const PlanAction& a, bool ok)
    {
        // The log line is the action's own JSON with its result added.
        LogRecord record = LogRecord::Extending(PlanActionJson(a));
        record.text("result", host_.result());
        if (!ok) {
            // The recorder does not try an action whose replaced file it cannot keep.
            const std::string& problem =
                recorder_.Untried().empty() ? host_.problem() : recorder_.Untried();
            if (host_.error() && recorder_.Untried().empty())
                record.number("error", host_.error());
            record.text("reason", problem.c_str());
            // A file action is named by its Windows target, any other by its kind.
            ToolWindowsError(a.kind == PLAN_FILE ? Utf8Text(a.target) : PlanActionKindName(a.kind),
                             "cannot be installed", problem);
        }
        log_->Write(record);
        (ok ? done : failed)++;
        return ok;
    }

    PlanExecutor* inner_;
    const HostExecutor& host_;
    const HostRecorder& recorder_;
    InstallLog* log_;
};

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    // The loop runs to list.size() inclusive so the last entry is tried; an empty entry, as from a
    // trailing colon or an unset PATH, is tried as "/" followed by the program name.
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(':', at);
        if (end == std::string::npos)
            end = list.size();
        std::string candidate = list.substr(at, end - at) + "/" + program;
        at = end + 1;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

}  // namespace

// Copies what the plan chose into the settings; wine is run only for a Wine prefix and only when
// an executable wine is on PATH.
void TakePlan(const Plan& plan, HostSettings* s)
{
    s->destination = plan.destination;
    s->name = plan.name;
    s->organisation = plan.organisation;
    s->runWine = s->target.form == HOST_WINE_PREFIX && OnPath("wine");
}

// A failed write is reported and the run goes on; in JSON mode every line is also copied to
// standard output.
void InstallLog::Write(LogRecord& record)
{
    const std::string& line = record.end();
    if (fd >= 0 && write(fd, line.data(), line.size()) < 0)
        ToolError("log", "cannot be written", Cause(errno));
    if (toStdout)
        ToolWrite(line);
}

namespace {

// The target's folder and, in a Wine prefix, its Windows, system and temporary folders as
// the plan's options: 0, or the exit code after the message.
int PrepareTarget(InstallCommandOptions* o, HostSettings* s)
{
    // Exactly one of the two options is accepted; both or neither is refused before anything is
    // touched.
    if (o->winePrefix.empty() == o->root.empty()) {
        ToolError("install", "needs --wine-prefix DIR or --root DIR (one of them)");
        return INSTALL_NOTHING_CHANGED;
    }
    s->target.form = o->root.empty() ? HOST_WINE_PREFIX : HOST_ROOT;
    s->target.dir = o->root.empty() ? o->winePrefix : o->root;
    // Trailing slashes are dropped, but a lone "/" is kept.
    while (s->target.dir.size() > 1 && s->target.dir.back() == '/')
        s->target.dir.pop_back();
    // The root is made only outside a dry run, one level deep; an existing folder is accepted.
    if (s->target.form == HOST_ROOT && !o->dryRun && mkdir(s->target.dir.c_str(), 0777) != 0 &&
        errno != EEXIST) {
        ToolError(s->target.dir, "cannot make the folder", Cause(errno));
        return INSTALL_FAILED;
    }
    // Menu entries and Wine name the folder by its absolute path.
    if (char* absolute = realpath(s->target.dir.c_str(), nullptr)) {
        // When realpath fails, as for a root a dry run did not make, the folder stays as given.
        s->target.dir = absolute;
        std::free(absolute);
    }
    // A plain tree keeps the plan's own Windows, system and temporary folders.
    if (s->target.form != HOST_WINE_PREFIX)
        return 0;
    struct stat st;
    if (stat((s->target.dir + "/drive_c").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        ToolError(s->target.dir, "is not a Wine prefix", "it has no drive_c folder");
        return INSTALL_NOTHING_CHANGED;
    }
    // A running wineserver is refused only when the run will change the prefix; a dry run goes on.
    if (!o->dryRun && WineserverRunning(s->target.dir)) {
        ToolError(s->target.dir, "is in use by Wine",
                  "its wineserver is running; end its programs (or WINEPREFIX=" +
                      s->target.dir + " wineserver -k) and try again");
        return INSTALL_NOTHING_CHANGED;
    }
    o->plan.windows = "C:\\windows";
    o->plan.system = "C:\\windows\\system32";
    std::string temp = PrefixTempDirectory(s->target.dir);
    // The prefix's own temporary folder is used when it names one; otherwise C:\windows\temp.
    o->plan.temp = temp.empty() ? "C:\\windows\\temp" : Utf8Text(temp.c_str());
    return 0;
}

// What the plan learns from the target: the type manager it holds and its free space.
void DescribeMachine(InstallCommandOptions* o, HostSettings* s)
{
    char windows[1024];
    // The settings keep the Windows folder in its CP1252 form, which is also what the type manager
    // lookup is given.
    Cp1252FromUtf8(o->plan.windows.c_str(), windows, sizeof windows, 0);
    char system[1024];
    Cp1252FromUtf8(o->plan.system.c_str(), system, sizeof system, 0);
    s->windowsDirectory = windows;
    o->plan.typeManager = PrefixTypeManager(s->target, windows, system);
    struct statvfs vfs;
    if (statvfs(s->target.dir.c_str(), &vfs) == 0)
        o->plan.freeKb = (int64_t)vfs.f_bavail * (int64_t)vfs.f_frsize / KB;
}

// The answer file's choices, its log and its destination placed in the target: 0, or the
// exit code after the message.
int ApplyAnswers(InstallCommandOptions* o, HostSettings* s, Answers* answers)
{
    if (int code = TakeAnswers(o->answers, o, answers))
        return code;
    // The answers are kept in the settings as replaceAnswers.
    s->replaceAnswers = *answers;
    // A --log given on the command line wins over the answers' Log, whose Windows path is resolved
    // into a host path in the target.
    if (o->log.empty() && answers->log[0]) {
        std::string why;
        if (!s->target.Resolve(answers->log, &o->log, &why)) {
            ToolWindowsError(Utf8Text(answers->log), "Log: cannot be placed", why);
            return INSTALL_NOTHING_CHANGED;
        }
    }
    if (answers->destination[0]) {
        // The destination is only checked here; the host path is dropped, and the plan takes the
        // Windows path from TakeAnswers.
        std::string host, why;
        if (!s->target.Resolve(answers->destination, &host, &why)) {
            ToolWindowsError(Utf8Text(answers->destination), "Destination: cannot be placed", why);
            return INSTALL_NOTHING_CHANGED;
        }
    }
    return 0;
}

// The folders the options name, placed in the target before anything changes (a folder
// outside it would otherwise fail action by action): 0, or the exit code after the message.
int PlaceOptionFolders(const PlanCommandOptions& p, const HostTarget& target)
{
    // These three options are checked in this order; the first that cannot be placed stops the
    // run.
    const std::pair<const char*, const std::string*> folders[] = {
        {"--destination", &p.destination}, {"--windows", &p.windows}, {"--system", &p.system}};
    for (const auto& [option, path] : folders) {
        std::vector<char> stored(path->size() + 1);
        std::string host, why;
        if (path->empty() || !Cp1252FromUtf8(path->c_str(), stored.data(), stored.size(), 0))
            continue;  // the default, or a text the plan refuses
        if (!target.Resolve(stored.data(), &host, &why)) {
            ToolWindowsError(*path, std::string(option) + ": cannot be placed", why);
            return INSTALL_NOTHING_CHANGED;
        }
    }
    return 0;
}

}  // namespace

// The target comes first because it sets the Windows and system folders DescribeMachine reads;
// answers come before the folder check so their destination is checked with the rest.
int PrepareInstallation(InstallCommandOptions* o, HostSettings* s, Answers* answers)
{
    if (int code = PrepareTarget(o, s))
        return code;
    DescribeMachine(o, s);
    if (!o->answers.empty())
        if (int code = ApplyAnswers(o, s, answers))
            return code;
    return PlaceOptionFolders(o->plan, s->target);
}

int StartLog(const InstallCommandOptions& o, const HostSettings& s, InstallLog* log)
{
    // In JSON mode log lines also go to standard output, with or without a log file.
    log->toStdout = o.json;
    if (!o.log.empty() && (log->fd = OpenLog(o.log)) < 0) {
        ToolError(o.log, "cannot open the log", Cause(errno));
        return INSTALL_NOTHING_CHANGED;
    }
    LogRecord start("start");
    start.text("role", "host").text("target", s.target.dir.c_str());
    if (!o.answers.empty())
        start.text("answers", o.answers.c_str());
    log->Write(start);
    return 0;
}

namespace {

const char* OutcomeText(int code, const HostExecutor& executor)
{
    return code == INSTALL_DONE             ? "installed"
           : code == INSTALL_RESTART_NEEDED ? "a restart is needed and was not allowed"
           : executor.diskFull              ? "the disk is full"
                                            : "failed during the installation";
}

// A failed installation whose answers ask for it undone from its record, as setuppack
// uninstall undoes one but only this run (an earlier installation into the same folder
// stays whole): each undo step and then a "rollback" record into the log (the exit code
// stays that of the failure).
void RollBack(const Plan& plan, const HostSettings& s, InstallLog* log)
{
    // The record's Windows path follows from the destination, as Begin wrote it; it is resolved
    // into the target before being read.
    const std::string record = RecordPathFor(plan.destination);
    std::string host, why;
    UndoPlan undo;
    UndoRunResult run;
    int undone = 0, kept = 0;
    // Each undo step is logged with its result; only "done" and "kept" results are counted.
    auto logStep = [&](size_t index, const UndoStep& step) {
        LogRecord line = LogRecord::Extending(UndoActionJson(undo.actions[index]));
        line.text("result", step.result.c_str());
        if (!step.reason.empty())
            line.text("reason", step.reason.c_str());
        log->Write(line);
        undone += step.result == "done";
        kept += step.result == "kept";
    };
    const bool read = s.target.Resolve(record, &host, &why) &&
                      UndoHostRecord(s.target, host, &undo, &run, &why, logStep, true);
    // Reading the record is not enough: the undo run must also have completed.
    const bool rolledBack = read && run.completed;
    LogRecord rollback("rollback");
    rollback.text("record", record.c_str())
        .text("result", rolledBack ? "rolled back" : "not rolled back")
        .number("undone", undone)
        .number("kept", kept);
    if (!read)
        rollback.text("reason", why.c_str());
    log->Write(rollback);
    if (rolledBack)
        ToolNotice("install", "rolled back", "undid " + std::to_string(undone) + " and kept " +
                                                 std::to_string(kept) + " of " +
                                                 std::to_string(undo.actions.size()) + " actions");
    else
        ToolError("install", "cannot be rolled back",
                  read ? "something could not be undone; setuppack uninstall finishes it" : why);
}

}  // namespace

int CarryOutInstallation(const Plan& plan, const HostSettings& s, const Answers& answers,
                         bool json, InstallLog* log)
{
    // The recorder wraps the host executor, so a record line is written before each action the
    // executor carries out.
    HostExecutor executor(s);
    // INSTALL.LOG, which setuppack uninstall undoes: no action without its line.
    HostRecorder recorder(s, &executor);
    std::string recordProblem;
    // Without the record's header nothing is tried; the reader is closed and exit 1 reported.
    if (!recorder.Begin(plan, &recordProblem)) {
        s.reader.close();
        ToolError(Utf8Text(RecordPathFor(plan.destination)),
                  "cannot be written; nothing was installed", recordProblem);
        LogRecord outcome("outcome");
        outcome.number("exit", INSTALL_NOTHING_CHANGED)
            .text("result", "the installation record cannot be written");
        log->Write(outcome);
        return INSTALL_NOTHING_CHANGED;
    }
    LoggedExecutor logged(recorder.executor(), executor, recorder, log);
    // The core's loop and stop rule, as setup runs the same list.
    CarryOutPlan(plan, &logged);
    // Completion needs every action to have succeeded and every record line to have been written.
    bool completed = logged.failed == 0 && !recorder.Failed();
    // The payload reader is closed once the actions are done, before the registry is written.
    s.reader.close();
    const std::string registryFile = executor.RegistryFile();
    const auto finish = [&] { return executor.Finish(); };
    if (!recorder.Failed() &&
        !(registryFile.empty() ? finish() : recorder.CarryWrite("registry-file", registryFile, finish)) &&
        !recorder.Failed()) {
        completed = false;
        ToolError("registry", "cannot be written", executor.problem());
    }
    if (recorder.Failed()) {
        completed = false;
        ToolError(Utf8Text(recorder.Path()), "cannot be written; the installation stopped before its next action",
                  recorder.Problem() + "; setuppack uninstall undoes what it did");
    }
    // For example a needed restart that the script allows (restartAllowed) but the answers do not
    // (no Restart=Yes) gives 3; any failure gives 2 first.
    int code = !completed ? INSTALL_FAILED
               : executor.restartNeeded && !(answers.restart && executor.restartAllowed)
                   ? INSTALL_RESTART_NEEDED
                   : INSTALL_DONE;
    // Rollback is tried only for a failed run whose answers ask for it; the exit code stays 2
    // either way.
    if (code == INSTALL_FAILED && answers.rollbackOnFailure)
        RollBack(plan, s, log);
    LogRecord outcome("outcome");
    outcome.number("exit", code)
        .text("result", recorder.Failed() ? "the installation record cannot be written"
                                          : OutcomeText(code, executor));
    log->Write(outcome);
    for (const std::string& note : executor.notes)
        ToolNotice("install", "note", note);
    if (code == INSTALL_RESTART_NEEDED)
        ToolError("install", "needs Windows restarted, which was not done",
                  std::string("the type manager's library and driver were placed, and ") +
                      (executor.restartAllowed
                           ? "the answers do not allow the restart (Restart=Yes would)"
                           : "the install script does not allow it (RebootIsAllowed=No)"));
    // The summary counts actions done out of all the plan's actions, and says "Repaired with" for
    // a repair run.
    if (!json)
        ToolSummary(std::string(s.run.kind == RECORD_RUN_REPAIR ? "Repaired with " : "Installed ") +
                    std::to_string(logged.done) + " of " + std::to_string(plan.actions.size()) +
                    " actions into " + ShowName(s.target.dir));
    return code;
}

int SetuppackInstall(InstallCommandOptions o)
{
    HostSettings s;
    Answers answers{};
    if (int code = PrepareInstallation(&o, &s, &answers))
        return code;
    // A dry run stops after the checks and prints the plan; no log is opened and nothing changes.
    if (o.dryRun) {
        o.plan.json = o.json;
        return SetuppackPlan(o.plan);
    }

    Plan plan;
    InstallLog log;
    // PlanFromCommand also opens the payload reader the executor uses, so each later path closes
    // it.
    int code = PlanFromCommand(o.plan, &plan, &s.reader);
    if (!code)
        code = StartLog(o, s, &log);
    // Too little free space is refused before any action and written to the log as its outcome.
    if (!code && plan.spaceShort) {
        LogRecord outcome("outcome");
        outcome.number("exit", INSTALL_NOTHING_CHANGED).text("result", "not enough free space");
        log.Write(outcome);
        ToolError(s.target.dir, "has too little free space",
                  Thousands((uint64_t)plan.requiredKb) + " KB needed");
        code = INSTALL_NOTHING_CHANGED;
    }
    if (code) {
        // The reader is closed only when PlanFromCommand set its close function.
        if (s.reader.close)
            s.reader.close();
    } else {
        TakePlan(plan, &s);
        code = CarryOutInstallation(plan, s, answers, o.json, &log);
    }
    // The log file is closed on every path through the function once it was opened.
    if (log.fd >= 0)
        close(log.fd);
    return code;  // the caller's ToolFinish checks standard output's last flush
}
