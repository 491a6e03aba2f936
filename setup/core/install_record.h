// The installation record: INSTALL.LOG in the destination folder, one JSON line per action
// of the plan, in the plan's vocabulary (plan.h) with the action's result and, for each
// thing it touched, the state before and after: a file's existence, size, date,
// attributes and checksum (and, for a file it replaced, the copy of the old one kept under
// the destination's UNINSTAL folder), the folders it made, an INI setting's old value and
// whether its file and section existed, a repeatable line, a registry value and whether
// its key existed, a Program Manager group or item, the files a deletion pattern removed.
// The record is written ahead (format 2): each run begins with a header line that says what
// started it; before an action changes anything, its intent line (the action, the earlier
// state of everything it will touch, the name its copy of a replaced file takes) is
// appended and synced; after it, a confirmation line gives the state it left. A run that
// is stopped at any moment leaves its last action unconfirmed, and the undo judges that
// action by looking at the machine. Format 1 (one run, a line after each action) is still
// read. The undo planner (undo_plan.h) reads it back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "setup/core/machine_state.h"
#include "setup/core/plan.h"
#include "setup/core/plan_executor.h"

constexpr char RECORD_FILE_NAME[] = "INSTALL.LOG";
constexpr char RECORD_COPY_FOLDER[] = "UNINSTAL";
constexpr int RECORD_FORMAT = 2;        // runs, intent and confirmation lines
constexpr int RECORD_FORMAT_FIRST = 1;  // one run, a line after each action
constexpr char RECORD_INTENDED[] = "intended";  // an intent line's result
constexpr char RECORD_RUN_INSTALLATION[] = "installation";
constexpr char RECORD_RUN_UNINSTALL[] = "uninstall";
constexpr char RECORD_RUN_REPAIR[] = "repair";  // puts back what an installation left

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
    ITEM_STORE,     // path (MachineStoreName: "registry", "menu"); exists; before: file (the
                    // file it is kept in, where a person's was there)
};

struct RecordState {
    bool exists = false;
    FileState file;
    bool section = false;   // an INI setting's section
    bool hasValue = false;  // an INI setting or registry value
    std::string value;
    // A registry value that is not a string: its type as registry files write it before the
    // data ("dword", "hex", "hex(7)", "str(2)"), the value then being the data's text after
    // that word's colon (a string's text unquoted). "" for a string.
    std::string type;
};

struct RecordItem {
    RecordItemKind kind = ITEM_FILE;
    std::string path, section, key, value;
    std::string copy;  // a replaced file's copy; "" when none was kept
    RecordState before, after;
};

struct RecordAction {
    std::string kind;    // the plan's action kind ("file", ...), or "record" for a header
    std::string result;  // "done" or "failed"; RECORD_INTENDED while unconfirmed
    std::vector<RecordItem> items;
    bool confirmed = true;  // false: its intent line has no confirmation
    size_t run = 0;         // its run in InstallRecord::runs
};

// What a run's header says: what started it, and the start of the names of the temporary
// files it may leave when it is killed (a kill's leftovers are known by these, written
// ahead, never by a name's pattern alone).
struct RecordRun {
    std::string kind = RECORD_RUN_INSTALLATION;  // or RECORD_RUN_UNINSTALL, RECORD_RUN_REPAIR
    std::string by;                              // the program ("setuppack install")
    std::string temporaries;                     // "" when it names none
    int format = RECORD_FORMAT;
    size_t offset = 0;                           // where its header starts in the text
    std::string header;                          // the header line, without its break
    std::string name, organisation;              // the personalization, "" when none
};

struct InstallRecord {
    std::string destination;
    std::string path;    // the record's Windows path as its header names it
    std::string opened;  // the Windows path of the file read, set by the caller ("": path)
    int language = 0;    // the installation's LanguageNumber; 0 when the record does not say
    // The first run's product and version, and the personalization its files were given
    // ("" where an older record does not say).
    std::string product, version, name, organisation;
    int format = RECORD_FORMAT;  // the first run's
    std::vector<RecordRun> runs;
    std::vector<RecordAction> actions;  // each run's header (its folders) before its actions
    std::string text;                   // as read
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

// Wraps an executor: reads the state each action will touch and appends the intent line,
// keeps a copy of a file about to be replaced, calls the wrapped executor, reads the state
// again and appends the confirmation. No action is carried out without its intent line: once
// a line cannot be written (recordFailed()), every later action fails untried and Halted()
// ends the run, so that what was done can still be undone from the record as written.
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
    // What the run's header says of it (set before Begin); Begin adds the plan's name and
    // organisation.
    RecordRun run;
    // The record the run continues, set before Begin: a repair's is the file it read,
    // wherever it lies; "" for the one in the plan's destination.
    std::string continues;
    // A write of the front end's own (a host's registration file), recorded as an action of
    // kind `kind` that makes or replaces the file at path: false, untried, when the intent
    // cannot be written.
    bool CarryWrite(const std::string& kind, const std::string& path,
                    const std::function<bool()>& write);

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
    bool Mark(const PlanMark& m) override { return !recordFailed_ && inner_->Mark(m); }
    bool Halted() const override { return recordFailed_; }

    bool recordFailed() const { return recordFailed_; }
    // Why the last action was not tried: the copy of a file it would replace could not be
    // kept (a pipe, a file that cannot be read); "" when it was tried.
    const std::string& untried() const { return untried_; }
    const std::string& recordPath() const { return record_; }

private:
    bool Carry(const PlanAction& a, bool (PlanExecutor::*call)(const PlanAction&));
    bool CarryItems(const std::string& actionJson, std::vector<RecordItem>* items,
                    const std::function<bool()>& act, const PlanAction* action);
    void Touch(const PlanAction& a, std::vector<RecordItem>* items);
    void Before(RecordItem* item);
    bool KeepCopies(std::vector<RecordItem>* items);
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
    std::string untried_;
};

// One line of the record from an action's items (the header when kind is "record"). An
// intent line (result RECORD_INTENDED) gives the states after only for settings and
// registry values, where they are the values the action writes.
std::string RecordLine(const std::string& actionJson, const char* result,
                       const std::vector<RecordItem>& items);
// A run's header line: the run's description (with the personalization, when it has one),
// the installation's product, version, language, destination and record, and the folders
// the record needed.
std::string RecordHeaderLine(const RecordRun& run, const std::string& product,
                             const std::string& version, int language,
                             const std::string& destination, const std::string& record,
                             const std::vector<RecordItem>& folders);

// Reads the record's text. false, with the reason, for text that is not a record (no
// header, a line that is not our JSON). A last line cut short by a kill is left out; a
// byte-order mark before the first line (a record saved by an editor) is passed over.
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
