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

// The program that a run's header in the record names, for an installation and an uninstall.
constexpr char SETUP_RUN_BY[] = "SETUP.EXE";

// Undoes the installation the record describes. log is the uninstall's log; "" for
// UNINSTAL.LOG in the temporary directory. Refused while the viewer runs, and with the
// reason refusal when that is given (a command line that names no record): the refusal is
// logged all the same. A record that is gone is looked for as the journal of its undo's
// end (undo_plan.h), so that a run killed after the record's removal is finished. Before it
// undoes anything, a record read as such gets an uninstall run's header (with the start of
// its temporary files' names), so that a run killed part-way is finished by the next. With
// asks, the texts come from the language library (taken out of the installer's own payload,
// in the installation's language when the record says it): the list of what will be
// removed, restored and kept is shown and the person asked once (declining changes
// nothing, exit code 1), the undo runs with the installer's progress dialog, and the
// outcome is shown at the end; without, no window opens. lastRunOnly (a rollback) undoes
// only the record's last installation.
int RunUninstall(const char* record, const char* log, bool viewerRunning, bool asks,
                 const char* refusal = nullptr, bool lastRunOnly = false);

// SETUP.EXE /verify=RECORD: the installation checked against its record, item by item, into
// the uninstall's log (log "" for UNINSTAL.LOG in the temporary directory): a line for the
// check, a line an item (as setuppack verify --json writes it) and the outcome. No window
// opens and nothing changes; the exit codes are the check's own (VerifyExit).
int RunVerify(const char* record, const char* log, const char* refusal = nullptr);
