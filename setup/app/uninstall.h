// SETUP.EXE /u=RECORD: the undo of an installation from its record (INSTALL.LOG), planned in
// setup/core and carried out here with the file, profile and registry functions. What was
// undone and what was kept, and why, goes to the uninstall's own log of JSON lines.
#pragma once

// The exit codes of an uninstall.
enum UninstallExit {
    UNINSTALL_DONE = 0,     // undone (things kept because they changed count as undone)
    UNINSTALL_REFUSED = 1,  // nothing changed: the record unreadable or no record, the viewer running
    UNINSTALL_FAILED = 2,   // part-way: running it again finishes
};

constexpr char UNINSTALL_LOG_NAME[] = "UNINSTAL.LOG";

// Undoes the installation the record describes. log is the uninstall's log; "" for
// UNINSTAL.LOG in the temporary directory. Refused while the viewer runs. With asks, the
// list of what will be removed, restored and kept is shown and the person asked once
// (declining changes nothing, exit code 1), and the outcome is shown at the end; without,
// no window opens.
int RunUninstall(const char* record, const char* log, bool viewerRunning, bool asks);
