// An installation checked against its record: for every thing the record's actions left on
// the machine (files, folders, INI settings and lines, registry values, Program Manager
// groups and items), whether it is still as the installation left it. Both front ends
// (setuppack verify and SETUP.EXE /verify=) report with this; it only reads the machine.
#pragma once

#include <string>
#include <vector>

#include "setup/core/install_record.h"
#include "setup/core/machine_state.h"

enum VerifyState {
    VERIFY_OK = 0,   // as the installation left it
    VERIFY_CHANGED,  // there, but not as left: expected and found say what differs
    VERIFY_MISSING,  // gone
    VERIFY_UNREADABLE,  // there, but its content could not be read
};

struct VerifyFinding {
    RecordItemKind kind = ITEM_FILE;
    std::string path, section, key, value;  // as the record names the item
    VerifyState state = VERIFY_OK;
    // What differs, as the installation left it and as it is now ("size 5, date
    // 2001-05-16 06:20:30"; a value); empty when the state is ok or missing.
    std::string expected, found;
    bool expectedAbsent = false;  // the installation removed the setting or value
    RecordState left;  // the item as the record's last confirmed action on it left it
};

// The exit codes of a verification, beside the tools' shared ones.
enum VerifyExit {
    VERIFY_EXIT_AS_INSTALLED = 0,
    VERIFY_EXIT_REFUSED = 1,   // no record, not a record, bad options
    VERIFY_EXIT_READ_ERROR = 2,
    VERIFY_EXIT_DIFFERS = 4,
};

// Each item in the order the record first names it, with its state as the record's last
// action on it left it; an action a stopped run left unconfirmed (it may or may not have
// happened) does not hide what an earlier run left. Items the installation only read or removed (a file a deletion
// pattern took, a registry key above a value, the places that keep the registry and the
// menu) are not listed; an INI file is checked setting by setting, its text as a whole only
// for being there, as other programs share it.
std::vector<VerifyFinding> VerifyInstallation(const InstallRecord& record, MachineState* state);

// The exit code a report gives: read error over differs over as installed.
VerifyExit VerifyExitCode(const std::vector<VerifyFinding>& findings);

const char* VerifyStateName(VerifyState state);  // "ok", "changed", "missing", "unreadable"
// One finding as a JSON object on one line (UTF-8): item, path, section and key where they
// apply, state, expected and found where something differs.
std::string VerifyFindingJson(const VerifyFinding& finding);
// One finding for a person: "changed: C:\APP\A.DAT: size 7, date ... (installed: size 5, ...)".
std::string VerifyFindingText(const VerifyFinding& finding);
