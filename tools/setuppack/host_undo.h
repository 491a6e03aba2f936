// The installation record and its undo on the host: the machine's state read from a Wine
// prefix or a plain folder tree (its files, INI files, registry files and Start Menu), the
// record written line by line into the destination, and setuppack uninstall.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/core/install_record.h"
#include "setup/core/machine_state.h"
#include "setup/core/undo_plan.h"
#include "tools/setuppack/host_install.h"

// The state of the machine a HostTarget places Windows paths in. In a Wine prefix the WIN.INI
// sections that Wine keeps in the registry are read there, registry values come from the
// prefix's system.reg and user.reg, and Program Manager groups and items are the Start
// Menu's folders and shortcuts; in a plain tree the menu is DIR/menu and there is no
// registry but the registration file DIR/registry.reg. A path that meets a link reads as a
// file that is there and matches nothing.
class HostMachineState : public MachineState {
public:
    HostMachineState(const HostTarget& target, const std::string& windowsDirectory)
        : target_(target), windows_(windowsDirectory)
    {
    }
    FileState File(const std::string& path) override;
    std::vector<std::string> Folder(const std::string& path) override;
    bool KeepCopy(const std::string& path, const std::string& copy) override;
    bool IniValue(const std::string& file, const std::string& section, const std::string& key,
                  std::string* value) override;
    bool IniSection(const std::string& file, const std::string& section) override;
    bool IniInText(const std::string& file, const std::string& section) override
    {
        return MappedKey(file, section).empty();
    }
    bool ReadText(const std::string& path, std::string* text) override;
    bool RegistryKey(const std::string& key) override;
    bool RegistryValue(const std::string& key, const std::string& name, std::string* value,
                       std::string* type = nullptr) override;
    bool ProgmanGroup(const std::string& group) override;
    FileState ProgmanItem(const std::string& group, const std::string& title) override;
    // A plain tree's registration file and menu folder; Wine's are always there.
    bool Store(MachineStore store) override;
    // A plain tree's registration file (a regular file); none in a prefix, or for the menu.
    FileState StoreFile(MachineStore store) override;

    // The registry key that holds a WIN.INI section under Wine; "" for one of the file.
    std::string MappedKey(const std::string& file, const std::string& section) const;
    // The host path of a Program Manager group's folder, or of an item's shortcut when title
    // is not empty; "" when it has no place.
    std::string MenuPath(const std::string& group, const std::string& title) const;
    // The registry file of a key and the key's name in it; false for a root it lacks. A
    // plain tree's is its registration file (regedit4), which names keys in full.
    bool RegistryFile(const std::string& key, std::string* file, std::string* name,
                      bool* regedit4) const;
    // The host path of a plain tree's store; "" in a Wine prefix.
    std::string StorePath(MachineStore store) const;

    const HostTarget& target() const { return target_; }

private:
    HostTarget target_;
    std::string windows_;
};

// The record of a host installation: the actions of `setuppack install` go through
// executor(), which writes its intent to INSTALL.LOG in the destination (appended and synced
// line by line), passes it to the wrapped executor and confirms it.
class HostRecorder {
public:
    HostRecorder(const HostSettings& settings, PlanExecutor* inner);
    ~HostRecorder();
    // The header line of the settings' run, into the record they name; false with the
    // reason when the record cannot be written.
    bool Begin(const Plan& plan, std::string* problem);
    PlanExecutor* executor();
    // Whether a line could not be written (the run then stopped), and why.
    bool Failed() const;
    std::string Problem() const;
    // Why the last action was not tried (RecordingExecutor::untried); "" when it was.
    const std::string& Untried() const;
    const std::string& Path() const;  // the record's Windows path
    // A write of the host's own, recorded (RecordingExecutor::CarryWrite).
    bool CarryWrite(const std::string& kind, const std::string& path,
                    const std::function<bool()>& write);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// One line appended to the record at host (never through a link) and synced, after a last
// line that a stopped run left cut is taken out; false with the reason.
bool AppendRecordLine(const std::string& host, const std::string& line, std::string* problem);

// A regular file's bytes, never read through a link.
bool ReadHostRegular(const std::string& host, std::string* text);
// The whole of data as the file `host` (a temporary file beside it, renamed over it once
// complete), with the DOS attributes given and, unless null, the access and change times,
// or else, when dosDate is given (a record's "YYYY-MM-DD hh:mm:ss"), that DOS date: set
// before the rename, so the file is never there with its text and another date.
bool WriteHostFile(const std::string& host, const std::string& data, int attributes,
                   const struct timespec* times, std::string* problem,
                   const std::string& dosDate = "");
// A copy of a regular file with its times and attributes, written as above.
bool CopyHostFile(const std::string& from, const std::string& to, std::string* problem);

struct UninstallCommandOptions {
    std::string record;  // a host path, or a Windows path in the target
    std::string winePrefix, root;
    bool dryRun = false, json = false;
};
int SetuppackUninstall(const UninstallCommandOptions& options);

// The target and the record that the options of uninstall or verify name (a Wine prefix
// with a running wineserver is refused only where something is to change: not in a dry
// run): 0, or the exit code after the message.
int TakeRecordTarget(const UninstallCommandOptions& options, HostTarget* target);
int TakeInstallRecord(const UninstallCommandOptions& options, const HostTarget& target,
                      InstallRecord* record);
// The Windows folder the record's INI paths are read against, as the installation places it.
std::string UndoWindowsDirectory(const HostTarget& target);

// setuppack verify: the options of uninstall, dryRun always set (it only reads).
int SetuppackVerify(const UninstallCommandOptions& options);

// The undo of the record at `record` (a host path) in target, planned and carried out as
// setuppack uninstall does, each step told to stepDone as it is carried out: false with the
// reason when the record cannot be read or is refused. A failed installation with
// RollbackOnFailure=Yes rolls back so, with lastRunOnly: only its own run.
bool UndoHostRecord(const HostTarget& target, const std::string& record, UndoPlan* plan,
                    UndoRunResult* run, std::string* problem, const UndoStepDone& stepDone,
                    bool lastRunOnly = false);

// setuppack repair: the installer (install's options: INSTALLER or --script and --files, the
// target, --answers, --dry-run, --json) and the record of the installation to repair.
struct RepairCommandOptions {
    InstallCommandOptions install;
    std::string record;
};
int SetuppackRepair(RepairCommandOptions options);
