// setuppack install: the plan's actions carried out on this machine instead of by setup
// under Windows, into a Wine prefix or into a plain folder tree. One call per action kind
// takes the plan's actions in order; each decides at the moment of the action (a file that
// appeared, a full disk) and leaves a result for the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/core/answers.h"
#include "setup/core/install_record.h"
#include "setup/core/log_record.h"
#include "setup/core/plan.h"
#include "setup/core/plan_executor.h"
#include "tools/setuppack/setuppack.h"

enum HostForm {
    HOST_WINE_PREFIX,  // drive C: is DIR/drive_c, the registry is the prefix's
    HOST_ROOT,         // drive X: is DIR/x, the registry a .reg file, menu items .desktop files
};

// Where a plain folder tree keeps its registry entries and Program Manager items.
constexpr char ROOT_REGISTRY_FILE[] = "registry.reg";
constexpr char ROOT_MENU_FOLDER[] = "menu";
// The registry entries of an installation into a Wine prefix, in its destination folder
// until they are imported (kept there when they are not).
constexpr char PREFIX_REGISTRY_FILE[] = "SETUPPACK.REG";

// Where Windows paths land on the host.
struct HostTarget {
    HostForm form = HOST_WINE_PREFIX;
    std::string dir;

    // The host path of a full Windows path (code page 1252). Existing folders and files are
    // matched without regard to case, as Windows matches them; a missing one keeps the
    // case given. false with the reason for a path that has no place here (a relative path,
    // a drive other than C: in a prefix, a component of dots) or that meets a symbolic
    // link, which is never followed.
    bool Resolve(const std::string& windowsPath, std::string* host, std::string* problem) const;
};

// Makes the missing folders of host path `path` below the target's directory (never
// through a link); false with the reason.
bool MakeHostFolders(const HostTarget& target, const std::string& path, std::string* problem);

// The host path of a Program Manager group's folder, or of an item's shortcut when title is
// not empty: in a Wine prefix the .lnk in the Start Menu's Programs folder where Wine's
// server puts it, in a plain tree the .desktop entry under DIR/menu. Backslashes in the
// names make folders in both. "" with the reason when a name has no place there (a part of
// dots or with a slash, which would lead out of the menu, or a link on the way).
std::string MenuHostPath(const HostTarget& target, const std::string& group,
                         const std::string& title, std::string* problem);

// Whether Wine is using the prefix: its server answers.
bool WineserverRunning(const std::string& prefix);

// The prefix's temporary folder: TEMP of HKCU\Environment in user.reg, with
// %USERPROFILE% expanded; "" when it is not there.
std::string PrefixTempDirectory(const std::string& prefix);

// The type manager the prefix holds, as setuppack plan --type-manager spells it.
std::string PrefixTypeManager(const HostTarget& target, const std::string& windowsDirectory,
                              const std::string& systemDirectory);

// Code page 1252 text as UTF-8; upper-cased as Windows matches names (ASCII and the
// accented letters).
std::string Utf8Text(const std::string& text);
std::string FoldedText(std::string text);

// Wine's profile functions writing key=value (or, when deletes, removing the key) into an
// INI file's text: the text as they rewrite it (lines trimmed, blank lines dropped, CR LF),
// or unchanged when the value is already there. Sections and keys match without regard to
// case; a new key ends its section, a new section ends the file.
bool ProfileWriteText(std::string* text, const std::string& section, const std::string& key,
                      const std::string& value, bool deletes);

// A shell link (.lnk) to the program `target` with arguments and working folder, Windows
// paths in code page 1252.
std::string ShellLinkBytes(const std::string& target, const std::string& arguments,
                           const std::string& workingDirectory, const std::string& iconFile,
                           int iconIndex);

// One Program Manager command's name and parameters ("AddItem", {"C:\X.EXE", "Title"}),
// quotes taken off; false for text that is no command.
bool ParseProgmanCommand(const std::string& command, std::string* name,
                         std::vector<std::string>* parameters);

// The registry key that holds a WIN.INI section under Wine; "" for a section kept in the
// file (and for every section of a plain tree).
std::string WineWinIniKey(const HostTarget& target, const std::string& windowsDirectory,
                          const std::string& file, const std::string& section);

struct HostSettings {
    HostTarget target;
    Answers replaceAnswers{};  // the replace question's: ReplaceNewerExisting, ReplaceNewerFiles
    bool runWine = false;      // import the registry entries with wine regedit
    std::string destination;   // the plan's destination (the registration file's program)
    std::string windowsDirectory;
    std::string name, organisation;  // the personalization
    PlanMemberReader reader;
    // The run the record gets (its kind and program; an installation's by default) and the
    // record it continues ("" for the one in the plan's destination; a repair's is the one
    // it read).
    RecordRun run;
    std::string record;
};

// The host's executor of the plan, run by CarryOutPlan as setup's own executor is.
class HostExecutor : public PlanExecutor {
public:
    explicit HostExecutor(const HostSettings& settings) : s_(settings) {}

    // Each returns whether the action was carried out; result() then says how ("done",
    // "kept", "skipped", "failed"), and a failure its reason and errno (0 when none).
    bool File(const PlanAction& action) override;
    bool Delete(const PlanAction& action) override;
    bool Ini(const PlanAction& action) override;
    bool Registry(const PlanAction& action) override;
    bool Association(const PlanAction& action) override;
    bool Progman(const PlanAction& action) override;
    bool TypeManager(const PlanAction& action) override;

    // After the last action: the registry entries gathered go into the prefix (wine
    // regedit) or into a .reg file. false with the reason in problem().
    bool Finish();
    // The Windows path of the file Finish writes in a prefix; "" when it writes none there.
    std::string RegistryFile() const;

    const char* result() const { return result_; }
    const std::string& problem() const { return problem_; }
    int error() const { return errno_; }
    // Notes for the person (a .reg file to import, an item Wine's server would refuse).
    std::vector<std::string> notes;
    bool diskFull = false;       // a write failed for want of space
    bool restartNeeded = false;   // the type manager's library and driver were placed
    bool restartAllowed = false;  // the script lets setup restart Windows

private:
    bool Fail(const std::string& problem, int error = 0);
    bool Done(const char* result = "done");
    bool WriteWhole(const std::string& host, const std::string& data, bool setDate,
                    uint16_t date, uint16_t time, bool stamp);
    bool RegistryValue(const std::string& key, const std::string& name, const std::string& value);
    std::string MappedWinIniKey(const std::string& file, const std::string& section) const;
    bool MenuItem(const std::string& group, const std::vector<std::string>& item);

    HostSettings s_;
    const char* result_ = "done";
    std::string problem_;
    int errno_ = 0;
    std::vector<std::string> registry_;  // REGEDIT4 lines gathered
    std::string group_;                  // the Program Manager's current group, as named
};

struct InstallCommandOptions {
    PlanCommandOptions plan;
    std::string winePrefix, root;
    std::string answers;
    bool dryRun = false, json = false;
    std::string log;
};
int SetuppackInstall(InstallCommandOptions options);

// Where the log records go: a file (appended to) and standard output with --json.
struct InstallLog {
    int fd = -1;
    bool toStdout = false;
    void Write(LogRecord& record);
};

// The steps of setuppack install that setuppack repair takes too. The target, the machine
// (its type manager, its free space), the answers and the folders the options name, placed
// before anything changes: 0, or the exit code after the message.
int PrepareInstallation(InstallCommandOptions* o, HostSettings* s, Answers* answers);
// The plan's destination, personalization and whether wine imports the registry, into s.
void TakePlan(const Plan& plan, HostSettings* s);
// The log opened and its start record written: 0, or the exit code after the message.
int StartLog(const InstallCommandOptions& o, const HostSettings& s, InstallLog* log);
// The plan's actions carried out in order, logged and recorded as s.run, then the registry
// and the outcome: the exit code. A failure rolls back when the answers say
// RollbackOnFailure=Yes.
int CarryOutInstallation(const Plan& plan, const HostSettings& s, const Answers& answers,
                         bool json, InstallLog* log);
