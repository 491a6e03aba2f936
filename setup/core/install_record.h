// The installation record: INSTALL.LOG in the destination folder, one JSON line per action
// of the plan, in the plan's vocabulary (plan.h) with the action's result and, for each
// thing it touched, the state before and after: a file's existence, size, date,
// attributes and checksum (and, for a file it replaced, the copy of the old one kept under
// the destination's UNINSTAL folder), the folders it made, an INI setting's old value and
// whether its file and section existed, a repeatable line, a registry value and whether
// its key existed, a Program Manager group or item, the files a deletion pattern removed.
// The line is written once the action is done, so a run that ends early leaves a record of
// what it did up to there. The undo planner (undo_plan.h) reads it back.
#pragma once

#include <string>
#include <vector>

#include "setup/core/machine_state.h"
#include "setup/core/plan.h"
#include "setup/core/plan_executor.h"

constexpr char RECORD_FILE_NAME[] = "INSTALL.LOG";
constexpr char RECORD_COPY_FOLDER[] = "UNINSTAL";
constexpr int RECORD_FORMAT = 1;

enum RecordItemKind {
    ITEM_FILE = 0,  // path; before and after: file; copy
    ITEM_FOLDER,    // path; exists
    ITEM_DELETED,   // path; before: file (a deletion pattern removed it)
    ITEM_INI,       // path (the INI file), section, key; before: exists (file), section, value
    ITEM_LINE,      // path, section, key, value; exists (the exact line)
    ITEM_KEY,       // path (a registry key); exists
    ITEM_REGISTRY,  // path (the key), key (the value's name, "" the default); exists, value
    ITEM_GROUP,     // path (the Program Manager group); exists
    ITEM_ITEM,      // path (the group), key (the item's title); exists; after: file (the
                    // shortcut, where the machine keeps items as files)
    ITEM_STORE,     // path (MachineStoreName: "registry", "menu"); exists
};

struct RecordState {
    bool exists = false;
    FileState file;
    bool section = false;   // an INI setting's section
    bool hasValue = false;  // an INI setting or registry value
    std::string value;
};

struct RecordItem {
    RecordItemKind kind = ITEM_FILE;
    std::string path, section, key, value;
    std::string copy;  // a replaced file's copy; "" when none was kept
    RecordState before, after;
};

struct RecordAction {
    std::string kind;    // the plan's action kind ("file", ...), or "record" for the header
    std::string result;  // "done" or "failed"
    std::vector<RecordItem> items;
};

struct InstallRecord {
    std::string destination;
    std::string path;  // the record's own Windows path
    int language = 0;  // the installation's LanguageNumber; 0 when the record does not say
    std::vector<RecordAction> actions;  // the header's (the folders the record needed) first
};

const char* RecordItemKindName(RecordItemKind kind);

// What one thing of the record is, whichever action touched it: the same file, setting,
// value or item has one identity throughout the record.
std::string RecordItemIdentity(const RecordItem& item);

// The record's path for an installation's destination (INSTALL.LOG in it); "" when the
// destination is no full path.
std::string RecordPathFor(std::string destination);

// Where the lines go. Append writes one whole line so that it survives the process.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual bool Append(const std::string& line) = 0;
};

// Wraps an executor: reads the state each action will touch, keeps a copy of a file about to
// be replaced, calls the wrapped executor, reads the state again and appends the record's
// line. The wrapped executor's result is returned unchanged; a record that cannot be
// written is reported by recordFailed(), and the installation goes on.
class RecordingExecutor : public PlanExecutor {
public:
    RecordingExecutor(PlanExecutor* inner, MachineState* state, RecordSink* sink)
        : inner_(inner), state_(state), sink_(sink)
    {
    }
    // The header line, before the first action: the product and destination, and the
    // folders that must be made for the record (the caller makes them when the first line
    // is written).
    bool Begin(const Plan& plan);

    bool File(const PlanAction& a) override { return Carry(a, &PlanExecutor::File); }
    bool Delete(const PlanAction& a) override { return Carry(a, &PlanExecutor::Delete); }
    bool Ini(const PlanAction& a) override { return Carry(a, &PlanExecutor::Ini); }
    bool Registry(const PlanAction& a) override { return Carry(a, &PlanExecutor::Registry); }
    bool Association(const PlanAction& a) override
    {
        return Carry(a, &PlanExecutor::Association);
    }
    bool Progman(const PlanAction& a) override { return Carry(a, &PlanExecutor::Progman); }
    bool TypeManager(const PlanAction& a) override
    {
        return Carry(a, &PlanExecutor::TypeManager);
    }
    // The run's frame (sections, status, the type manager's own steps) passes straight on.
    bool Mark(const PlanMark& m) override { return inner_->Mark(m); }

    bool recordFailed() const { return recordFailed_; }
    const std::string& recordPath() const { return record_; }

private:
    bool Carry(const PlanAction& a, bool (PlanExecutor::*call)(const PlanAction&));
    void Touch(const PlanAction& a, std::vector<RecordItem>* items);
    void Before(RecordItem* item);
    void After(bool done, RecordItem* item);
    void Write(const std::string& line);
    std::vector<std::string> MissingFolders(const std::string& path);
    bool Stored(const std::string& name);

    PlanExecutor* inner_;
    MachineState* state_;
    RecordSink* sink_;
    std::string destination_, record_;
    std::vector<std::string> seen_;  // files the run has touched (upper case)
    int copies_ = 0;
    bool recordFailed_ = false;
};

// One line of the record from an action's items (the header when kind is "record").
std::string RecordLine(const std::string& actionJson, const char* result,
                       const std::vector<RecordItem>& items);

// Reads the record's text. false, with the reason, for text that is not a record (no
// header, a line that is not our JSON). A last line cut short by a kill is left out.
bool ReadInstallRecord(const std::string& text, InstallRecord* record, std::string* error);

// The parts of a type manager's setting "FILE [section] key=value" or "FILE [section] key
// deleted"; false for other texts ("Windows restarts").
bool ParseTypeManagerSetting(const std::string& setting, std::string* file, std::string* section,
                             std::string* key, std::string* value, bool* deletes);

// One Program Manager command's name and parameters, quotes taken off; false for text that
// is no command. The title an AddItem's parameters give the item: its title, or the
// program's name without extension.
bool ProgmanCommandParts(const std::string& command, std::string* name,
                         std::vector<std::string>* parameters);
std::string ProgmanItemTitle(const std::vector<std::string>& addItemParameters);
