// The undo of an installation: from its record (install_record.h) and the machine's state
// now, the list of what to remove, restore, set back and keep, in the reverse order of the
// installation. A thing is undone only when it is still as the installation left it; one
// changed since is kept and reported. Both front ends (setup's /u= and setuppack
// uninstall) plan with this and carry the list out through an UndoExecutor, so a dry run
// shows exactly what the undo then does. The list is computed anew on every run from the
// state then, so running again after a kill completes what was left.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/core/record/install_record.h"
#include "setup/core/record/machine_state.h"

enum UndoKind {
    UNDO_REMOVE_FILE = 0,  // path; expect: the file the installation left
    UNDO_RESTORE_FILE,     // path from copy; expect
    UNDO_REMOVE_FOLDER,    // path, when empty
    UNDO_SET_INI,          // path, section, key to value, or removed when removes
    UNDO_REMOVE_LINE,      // path, section, key=value
    UNDO_REMOVE_SECTION,   // path, section, when nothing is left in it
    UNDO_REMOVE_INI_FILE,  // path, when nothing is left in it
    UNDO_SET_REGISTRY,     // path (key), key (value name) to value of type, or removed;
                           // expect: as for UNDO_REMOVE_KEY
    UNDO_REMOVE_KEY,       // path, when it holds no value and no key; expect: the file
                           // the registry is kept in as it was before the run, where that
                           // is a person's file (a plain tree's registration file): once
                           // its text is that again, so is its date
    UNDO_DELETE_ITEM,      // path (group), key (title); expect: its shortcut, when recorded
    UNDO_DELETE_GROUP,     // path, when it holds no item
    UNDO_REMOVE_STORE,     // path (MachineStoreName), when nothing is left in it
    UNDO_REMOVE_COPY,      // path: a copy the record kept (after a complete undo)
    UNDO_REMOVE_RECORD,    // path: the record itself (after a complete undo)
    UNDO_KEEP,             // path (what), reason: left as it is
    UNDO_LISTED,           // path: removed by a deletion pattern, not brought back
    UNDO_REDUCE_RECORD,    // path: the record, rewritten as value (what it keeps) when not so
    UNDO_REMOVE_TEMPORARY, // path: a temporary file a stopped run left; expect
};
constexpr int UNDO_KIND_LAST = UNDO_REMOVE_TEMPORARY;

constexpr char UNDO_CHANGED_SINCE[] = "changed since installation";
constexpr char UNDO_COPY_MISSING[] = "its copy from before the installation is missing";
// An item of an action that was stopped, found neither as before nor as the action leaves it.
constexpr char UNDO_UNCERTAIN[] = "not as its stopped action would leave it";

struct UndoAction {
    UndoKind kind = UNDO_KEEP;
    std::string path, section, key, value;
    bool removes = false;
    std::string type;  // a registry value's type (RecordState::type); "" for a string
    std::string copy;
    FileState expect;
    std::string reason;  // why kept
};

struct UndoPlan {
    std::string record;       // the record's path
    std::string destination;  // the installation's folder, as the record names it
    std::vector<UndoAction> actions;
};

// The runs are undone from the last to the first, each action against its own earlier state;
// an action without its confirmation is judged by looking at the machine. lastRunOnly (a
// rollback) undoes only the last installation run, and takes it out of the record when
// nothing of it is kept. The record's copies and the record itself are those of the file
// read (record.opened), whatever its header names.
UndoPlan PlanUndo(const InstallRecord& record, MachineState* state, bool lastRunOnly = false);

// Whether a file's name is one of the temporary names a run's header wrote ahead: the
// header's start, hexadecimal digits, ".tmp" in either case (setuppack's ".setuppack-PID-N.tmp",
// setup's "~QVxxxx.TMP").
bool TemporaryOf(const std::string& temporaries, const std::string& name);

const char* UndoKindName(UndoKind kind);
// One action's JSON object (one line, UTF-8).
std::string UndoActionJson(const UndoAction& action);
// One action for a person: "remove C:\ORVEX\QUORREAD\QUORREAD.EXE".
std::string UndoActionText(const UndoAction& action);

// Carries the undo out. Each call returns whether the machine is now as the action wants
// it; a call that finds the thing not as expected (a file changed in the meantime, a
// folder not empty) sets result to "kept" and a reason and returns true.
class UndoExecutor {
public:
    virtual ~UndoExecutor() = default;
    virtual bool RemoveFile(const UndoAction& a) = 0;
    virtual bool RestoreFile(const UndoAction& a) = 0;
    virtual bool RemoveFolder(const UndoAction& a) = 0;
    virtual bool SetIni(const UndoAction& a) = 0;
    virtual bool RemoveLine(const UndoAction& a) = 0;
    virtual bool RemoveSection(const UndoAction& a) = 0;
    virtual bool RemoveIniFile(const UndoAction& a) = 0;
    virtual bool SetRegistry(const UndoAction& a) = 0;
    virtual bool RemoveKey(const UndoAction& a) = 0;
    virtual bool DeleteItem(const UndoAction& a) = 0;
    virtual bool DeleteGroup(const UndoAction& a) = 0;
    virtual bool RemoveRecord(const UndoAction& a) = 0;  // the record read
    // The record read rewritten whole as a.value (a temporary file renamed over it), left as
    // it is when it holds that text already.
    virtual bool ReduceRecord(const UndoAction& a) = 0;
    // Only a machine whose stores can be missing has them made by an installation (see
    // MachineStore): elsewhere this is never asked.
    virtual bool RemoveStore(const UndoAction& a)
    {
        (void)a;
        return true;
    }
    // The undo's journal (UndoJournalText), kept where a run that finds no record looks
    // for it (UndoJournalName), written whole or not at all; and its removal. An executor
    // without a place for it keeps none: a kill after the record's removal then leaves the
    // folders that held it.
    virtual bool WriteJournal(const std::string&) { return false; }
    virtual bool RemoveJournal() { return true; }

    // How the last call went: "done" or "kept" (with reason), or "failed" (with reason).
    std::string result = "done", reason;
};

struct UndoStep {
    std::string result;  // "done", "kept", "listed", "failed", "skipped"
    std::string reason;
};
struct UndoRunResult {
    std::vector<UndoStep> steps;  // one per action, in order
    bool completed = false;       // nothing failed
};

// Carries out the actions in order. A failed action does not stop the others, but the
// record stays (with its copies) when anything failed, so that running again finishes.
// Right before the record goes, the folders still to be removed after it are written down
// as the journal; a run that completes removes the journal.
// STEP_DONE, when given, hears of each action as soon as it is carried out (its index and
// step), so that a log or a progress display keeps up with the undo itself.
using UndoStepDone = std::function<void(size_t index, const UndoStep& step)>;
UndoRunResult CarryOutUndo(const UndoPlan& plan, UndoExecutor* executor,
                           const UndoStepDone& stepDone = nullptr);

// The journal of an undo's end. The record lies in the folders the installation made,
// which can only go after it; a run killed between the record's removal and theirs would
// leave them with nothing to say so. So before the record goes, the folders still to
// remove after it are written down outside them (the temporary directory), in the form of
// a record that holds only those folders: a later run that finds no record reads it as the
// record and plans the rest of the undo from it (the record's removal, already done, and
// the folders, each still only when empty). "" when no folder follows the record.
std::string UndoJournalText(const UndoPlan& plan);
// The journal's file name for a record (one journal per record path, its case ignored).
std::string UndoJournalName(const std::string& recordPath);
// The journal's text read as the record at recordPath: false when it is no record or the
// record of another path (the case of the paths ignored, as in the name).
bool ReadUndoJournal(const std::string& text, const std::string& recordPath,
                     InstallRecord* record);
