// The undo planner and its loop; see undo_plan.h.
#include "setup/core/undo_plan.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "setup/core/plan.h"

namespace {

// Returns a copy of the text with each byte upper-cased through toupper on its unsigned value.
// Paths, sections and the keys of the sets below compare through it, so "c:\app" and "C:\APP"
// count as one.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = (char)std::toupper((unsigned char)c);
    return text;
}

// Whether `folder` holds `path` (at any depth).
bool Holds(const std::string& folder, const std::string& path)
{
    // The byte right after the folder's length must be a backslash, so "C:\APP" holds
    // "c:\app\log\a.txt" but not "C:\APPS\A.TXT". The length must also be strictly greater, so a
    // folder never holds itself.
    return path.size() > folder.size() && path[folder.size()] == '\\' &&
           Upper(path.substr(0, folder.size())) == Upper(folder);
}

// Two absent values match whatever their strings hold. Two present values must be equal byte for
// byte, with case counting.
bool SameValue(const RecordState& a, bool hasValue, const std::string& value)
{
    return a.hasValue == hasValue && (!hasValue || a.value == value);
}

// Index fills the tables first. PlanUndo then hands each item to Item from the record's end back
// to its start, so later changes are undone first. Finish appends the copies, the folders and the
// record last.
struct Planner {
    Planner(const InstallRecord& r, MachineState* s) : record(r), state(s) {}
    const InstallRecord& record;
    MachineState* state;
    UndoPlan plan;

    std::vector<const RecordItem*> items;  // every item, in the order of the record
    // For each RecordItemIdentity, the position in items of its earliest and latest appearance.
    // The earliest item's before is the machine as it was before the installation, and the latest
    // item's after is what the installation left.
    std::map<std::string, size_t> first, last;
    std::set<std::string> iniFiles;        // files with settings or lines (upper case)
    std::set<std::string> wholeFiles;      // INI files given back whole, or already as before
    std::set<std::string> createdSections;
    std::vector<std::string> folders;      // folders the installation made
    std::vector<const RecordItem*> copies;

    // Appends an action that carries the item's path, section, key and value. Callers then adjust
    // plan.actions.back(), so nothing may be appended between the two.
    void Add(UndoKind kind, const RecordItem& i)
    {
        UndoAction a;
        a.kind = kind;
        a.path = i.path;
        a.section = i.section;
        a.key = i.key;
        a.value = i.value;
        plan.actions.push_back(a);
    }
    // The path is replaced by a display name; for settings it also names the section and key.
    void Keep(const RecordItem& i, const std::string& what, const char* reason)
    {
        Add(UNDO_KEEP, i);
        plan.actions.back().path = what;
        plan.actions.back().reason = reason;
    }

    void Index()
    {
        for (const RecordAction& a : record.actions)
            for (const RecordItem& i : a.items) {
                const std::string id = RecordItemIdentity(i);
                // first is set only by an identity's first appearance, while last is overwritten
                // on each one. An item seen once gets the same index in both.
                if (!first.count(id))
                    first[id] = items.size();
                last[id] = items.size();
                if (i.kind == ITEM_INI || i.kind == ITEM_LINE)
                    iniFiles.insert(Upper(i.path));
                items.push_back(&i);
            }
        // An INI file still as the installation left it (or as it was before) is given back
        // whole, byte for byte; one changed since, setting by setting.
        for (size_t at = 0; at < items.size(); at++) {
            const RecordItem* i = items[at];
            const std::string id = RecordItemIdentity(*i), upper = Upper(i->path);
            // Only the latest FILE item of a file that also has settings or lines decides. A file
            // with no INI or LINE item is never given back whole here.
            if (i->kind != ITEM_FILE || !iniFiles.count(upper) || last[id] != at)
                continue;
            const FileState now = state->File(i->path);
            // A file that matches either the pre-installation state or the installed state counts
            // as untouched by others. Its settings and lines are then covered by the whole-file
            // restore.
            if (SameFile(now, items[first[id]]->before.file) || SameFile(now, i->after.file))
                wholeFiles.insert(upper);
        }
    }

    void File(size_t at, const RecordItem& i)
    {
        const std::string id = RecordItemIdentity(i), upper = Upper(i.path);
        const RecordItem& earliest = *items[first[id]];
        const FileState& before = earliest.before.file;
        const bool ini = iniFiles.count(upper) != 0;
        // Pushed while walking backwards, so the list ends up in reverse record order; Finish
        // reverses it.
        if (!i.copy.empty())
            copies.push_back(&i);
        // Only the latest appearance compares the machine. Earlier appearances of the same file
        // add nothing here, apart from the INI-file removal below.
        if (at == last[id]) {
            const FileState now = state->File(i.path);
            const FileState& after = i.after.file;
            if (SameFile(now, before)) {
                // as before the installation: nothing to do
            } else if (SameFile(now, after)) {
                // A file the installation created is removed, and expect holds the installed state
                // for the executor to compare against.
                if (!before.exists) {
                    Add(UNDO_REMOVE_FILE, i);
                    plan.actions.back().expect = after;
                } else if (earliest.copy.empty() || !state->File(earliest.copy).exists) {
                    Keep(i, i.path, UNDO_COPY_MISSING);
                } else {
                    Add(UNDO_RESTORE_FILE, i);
                    plan.actions.back().copy = earliest.copy;
                    plan.actions.back().expect = after;
                }
            } else if (!ini) {
                Keep(i, i.path, UNDO_CHANGED_SINCE);
            }
            // An INI file changed since is undone setting by setting.
        }
        // Runs on the file's first appearance, which the backward walk reaches after every later
        // item in the record. The removal therefore follows the removals of the settings and lines
        // written after the file.
        if (at == first[id] && ini && !wholeFiles.count(upper) && !before.exists &&
            state->File(i.path).exists)
            Add(UNDO_REMOVE_INI_FILE, i);
    }

    void Setting(size_t at, const RecordItem& i)
    {
        // When the file comes back whole and IniInText reports the section, that restore covers
        // the setting. No separate action is planned for it.
        if (i.kind == ITEM_INI && wholeFiles.count(Upper(i.path)) &&
            state->IniInText(i.path, i.section))
            return;
        const std::string id = RecordItemIdentity(i);
        const RecordItem& earliest = *items[first[id]];
        if (at == last[id]) {
            std::string value;
            // The current value is read from the INI file or from the registry, depending on the
            // kind. has is false when there is none.
            bool has = i.kind == ITEM_INI ? state->IniValue(i.path, i.section, i.key, &value)
                                          : state->RegistryValue(i.path, i.key, &value);
            const RecordState& before = earliest.before;
            if (SameValue(before, has, value)) {
                // as before the installation
            } else if (SameValue(i.after, has, value)) {
                Add(i.kind == ITEM_INI ? UNDO_SET_INI : UNDO_SET_REGISTRY, i);
                // A value that did not exist before the installation is removed rather than set
                // back.
                plan.actions.back().removes = !before.hasValue;
                plan.actions.back().value = before.value;
            } else {
                // An empty registry key is shown as "@", e.g. "HKLM\SOFTWARE\APP @".
                std::string what = i.kind == ITEM_INI ? i.path + " [" + i.section + "] " + i.key
                                                      : i.path + " " + (i.key.empty() ? "@" : i.key);
                Keep(i, what, UNDO_CHANGED_SINCE);
            }
        }
        // A section the installation made goes where it came: after the last setting in it.
        const std::string section = Upper(i.path) + "|" + Upper(i.section);
        if (i.kind == ITEM_INI && !i.before.section && !createdSections.count(section)) {
            bool earlier = false;  // a setting before this one made it
            // If an earlier setting also found the section absent, that earlier setting created
            // it. Its own later visit plans the removal, after every later item's action. Trace:
            // settings at 2 and 5 both lack the section; at 5 the scan finds 2 and adds nothing;
            // at 2 it finds none and adds the removal.
            for (size_t k = 0; k < at; k++)
                earlier |= items[k]->kind == ITEM_INI && Upper(items[k]->path) == Upper(i.path) &&
                           Upper(items[k]->section) == Upper(i.section) && !items[k]->before.section;
            if (!earlier) {
                createdSections.insert(section);
                if (state->IniSection(i.path, i.section)) {
                    Add(UNDO_REMOVE_SECTION, i);
                    // The key is cleared because the action concerns the whole section.
                    plan.actions.back().key.clear();
                }
            }
        }
    }

    void Item(size_t at, const RecordItem& i)
    {
        const std::string id = RecordItemIdentity(i);
        const RecordItem& earliest = *items[first[id]];
        switch (i.kind) {
        case ITEM_FILE: File(at, i); break;
        case ITEM_FOLDER:
            // A folder counts as made by the installation only when its first appearance found it
            // absent and left it present. Finish orders and removes these folders.
            if (at == first[id] && !i.before.exists && i.after.exists)
                folders.push_back(i.path);
            break;
        // Things the installation deleted are only listed and never brought back.
        case ITEM_DELETED: Add(UNDO_LISTED, i); break;
        case ITEM_INI:
        case ITEM_REGISTRY: Setting(at, i); break;
        case ITEM_LINE: {
            std::string text;
            // A line is removed only if its file did not exist before the installation and is not
            // given back whole. The line must also still be in the file's text.
            if (at == last[id] && !wholeFiles.count(Upper(i.path)) && !earliest.before.exists &&
                i.after.exists && state->ReadText(i.path, &text) &&
                IniTextHasLine(text, i.section, i.key, i.value))
                Add(UNDO_REMOVE_LINE, i);
            break;
        }
        case ITEM_KEY:
            // A registry key, group or store is removed only when the installation created it on
            // its first appearance and it still exists.
            if (at == first[id] && !i.before.exists && i.after.exists && state->RegistryKey(i.path))
                Add(UNDO_REMOVE_KEY, i);
            break;
        case ITEM_GROUP:
            if (at == first[id] && !i.before.exists && i.after.exists && state->ProgmanGroup(i.path))
                Add(UNDO_DELETE_GROUP, i);
            break;
        case ITEM_ITEM: {
            if (at != last[id] || earliest.before.exists || !i.after.exists)
                break;
            // A shortcut recorded with its checksum goes only as the installation left it;
            // one of an older record, as soon as it is there.
            const FileState now = state->ProgmanItem(i.path, i.key);
            // checked is true when the item was recorded with a checksum. An item recorded without
            // one has nothing to compare its content with.
            const bool checked = !i.after.file.checksum.empty();
            if (checked && now.exists && !SameFile(now, i.after.file)) {
                Keep(i, i.path + "\\" + i.key, UNDO_CHANGED_SINCE);
            } else if (now.exists) {
                Add(UNDO_DELETE_ITEM, i);
                if (checked)
                    plan.actions.back().expect = i.after.file;
            }
            break;
        }
        case ITEM_STORE: {
            // A store whose name MachineStoreNamed does not know is left alone.
            MachineStore store;
            if (at == first[id] && !i.before.exists && i.after.exists &&
                MachineStoreNamed(i.path, &store) && state->Store(store))
                Add(UNDO_REMOVE_STORE, i);
            break;
        }
        }
    }

    // After the things themselves: the copies, their folder, the record, and the folders
    // the installation made, the innermost first; those holding the record after it.
    void Finish()
    {
        // This reverses the backward walk's order, so copies go in the record's order.
        std::reverse(copies.begin(), copies.end());  // in the record's order
        for (const RecordItem* c : copies) {
            if (!state->File(c->copy).exists)
                continue;
            UndoAction a;
            a.kind = UNDO_REMOVE_COPY;
            a.path = c->copy;
            // Each copy is expected to match the file as it was before the item that saved it.
            a.expect = c->before.file;
            plan.actions.push_back(a);
        }
        const std::string copyFolder = record.destination + "\\" + RECORD_COPY_FOLDER;
        if (state->File(copyFolder).exists)
            folders.push_back(copyFolder);
        // Longest path first, so an inner folder comes before the folder around it. For example,
        // "C:\APP\DATA" (11 characters) precedes "C:\APP" (6 characters). The stable sort keeps
        // equal lengths in the order they were collected.
        std::stable_sort(folders.begin(), folders.end(),
                         [](const std::string& a, const std::string& b) {
                             return a.size() > b.size();
                         });
        bool recordGone = false;
        for (const std::string& f : folders) {
            // The record goes just before the innermost folder that holds it, so that folder can
            // empty. This happens even when that folder is already gone.
            if (!recordGone && Holds(f, record.path)) {
                UndoAction a;
                a.kind = UNDO_REMOVE_RECORD;
                a.path = record.path;
                plan.actions.push_back(a);
                recordGone = true;
            }
            // Folders already gone get no action, but they still placed the record above.
            if (!state->File(f).exists)
                continue;
            UndoAction a;
            a.kind = UNDO_REMOVE_FOLDER;
            a.path = f;
            plan.actions.push_back(a);
        }
        // A record that lies in no removed folder goes last.
        if (!recordGone) {
            UndoAction a;
            a.kind = UNDO_REMOVE_RECORD;
            a.path = record.path;
            plan.actions.push_back(a);
        }
    }
};

}  // namespace

UndoPlan PlanUndo(const InstallRecord& record, MachineState* state)
{
    Planner p(record, state);
    p.plan.record = record.path;
    p.plan.destination = record.destination;
    p.Index();
    // The count runs down from items.size() to 0, which avoids an unsigned wrap below zero. Later
    // changes are undone before earlier ones.
    for (size_t at = p.items.size(); at-- > 0;)
        p.Item(at, *p.items[at]);
    p.Finish();
    return p.plan;
}

const char* UndoKindName(UndoKind kind)
{
    switch (kind) {
    case UNDO_REMOVE_FILE: return "remove";
    case UNDO_RESTORE_FILE: return "restore";
    case UNDO_REMOVE_FOLDER: return "remove-folder";
    case UNDO_SET_INI: return "ini";
    case UNDO_REMOVE_LINE: return "remove-line";
    case UNDO_REMOVE_SECTION: return "remove-section";
    case UNDO_REMOVE_INI_FILE: return "remove-ini-file";
    case UNDO_SET_REGISTRY: return "registry";
    case UNDO_REMOVE_KEY: return "remove-key";
    case UNDO_DELETE_ITEM: return "delete-item";
    case UNDO_DELETE_GROUP: return "delete-group";
    case UNDO_REMOVE_STORE: return "remove-store";
    case UNDO_REMOVE_COPY: return "remove-copy";
    case UNDO_REMOVE_RECORD: return "remove-record";
    case UNDO_KEEP: return "keep";
    case UNDO_LISTED: return "listed";
    }
    // Returned for a value outside the enumeration.
    return "unknown";
}

// Each kind gets only the fields it uses. For example, "section" appears only for INI settings,
// lines and sections, and "copy" only for restores.
std::string UndoActionJson(const UndoAction& a)
{
    std::string out = "{\"undo\": " + PlanJsonString(UndoKindName(a.kind)) +
                      ", \"path\": " + PlanJsonString(a.path);
    switch (a.kind) {
    case UNDO_SET_INI:
    case UNDO_REMOVE_LINE:
    case UNDO_REMOVE_SECTION: out += ", \"section\": " + PlanJsonString(a.section); break;
    default: break;
    }
    if (a.kind == UNDO_SET_INI || a.kind == UNDO_REMOVE_LINE || a.kind == UNDO_SET_REGISTRY ||
        a.kind == UNDO_DELETE_ITEM)
        out += ", \"key\": " + PlanJsonString(a.key);
    if (a.kind == UNDO_SET_INI || a.kind == UNDO_SET_REGISTRY || a.kind == UNDO_REMOVE_LINE)
        out += ", \"value\": " + (a.removes ? std::string("null") : PlanJsonString(a.value));
    if (a.kind == UNDO_RESTORE_FILE)
        out += ", \"copy\": " + PlanJsonString(a.copy);
    if (a.kind == UNDO_KEEP)
        out += ", \"reason\": " + PlanJsonString(a.reason);
    return out + "}";
}

std::string UndoActionText(const UndoAction& a)
{
    // setting is used only by INI actions, and value only by registry actions.
    const std::string setting = a.path + " [" + a.section + "] " + a.key;
    const std::string value = a.path + " " + (a.key.empty() ? "@" : a.key);
    switch (a.kind) {
    case UNDO_REMOVE_FILE: return "remove " + a.path;
    case UNDO_RESTORE_FILE: return "restore " + a.path + " from " + a.copy;
    case UNDO_REMOVE_FOLDER: return "remove folder " + a.path + " when empty";
    case UNDO_SET_INI:
        return a.removes ? "remove " + setting : "set back " + setting + "=" + a.value;
    case UNDO_REMOVE_LINE: return "remove line " + setting + "=" + a.value;
    case UNDO_REMOVE_SECTION:
        return "remove section " + a.path + " [" + a.section + "] when empty";
    case UNDO_REMOVE_INI_FILE: return "remove " + a.path + " when empty";
    case UNDO_SET_REGISTRY:
        return a.removes ? "remove registry value " + value
                         : "set back registry value " + value + "=" + a.value;
    case UNDO_REMOVE_KEY: return "remove registry key " + a.path + " when empty";
    case UNDO_DELETE_ITEM: return "delete item " + a.key + " of group " + a.path;
    case UNDO_DELETE_GROUP: return "delete group " + a.path + " when empty";
    case UNDO_REMOVE_STORE: return "remove the " + a.path + " store when empty";
    case UNDO_REMOVE_COPY: return "remove copy " + a.path;
    case UNDO_REMOVE_RECORD: return "remove the record " + a.path;
    case UNDO_KEEP: return "keep " + a.path + ": " + a.reason;
    case UNDO_LISTED: return "not brought back: " + a.path + " (removed by the installation)";
    }
    return "";
}

// File removals and copy removals share RemoveFile. Kept and listed actions succeed without
// calling the executor, and an unknown kind fails.
static bool Dispatch(const UndoAction& a, UndoExecutor* e)
{
    switch (a.kind) {
    case UNDO_REMOVE_FILE:
    case UNDO_REMOVE_COPY: return e->RemoveFile(a);
    case UNDO_RESTORE_FILE: return e->RestoreFile(a);
    case UNDO_REMOVE_FOLDER: return e->RemoveFolder(a);
    case UNDO_SET_INI: return e->SetIni(a);
    case UNDO_REMOVE_LINE: return e->RemoveLine(a);
    case UNDO_REMOVE_SECTION: return e->RemoveSection(a);
    case UNDO_REMOVE_INI_FILE: return e->RemoveIniFile(a);
    case UNDO_SET_REGISTRY: return e->SetRegistry(a);
    case UNDO_REMOVE_KEY: return e->RemoveKey(a);
    case UNDO_DELETE_ITEM: return e->DeleteItem(a);
    case UNDO_DELETE_GROUP: return e->DeleteGroup(a);
    case UNDO_REMOVE_STORE: return e->RemoveStore(a);
    case UNDO_REMOVE_RECORD: return e->RemoveRecord(a);
    case UNDO_KEEP:
    case UNDO_LISTED: return true;
    }
    return false;
}

// Runs the actions in plan order and reports each step through stepDone with its index. A failed
// step does not stop the run.
UndoRunResult CarryOutUndo(const UndoPlan& plan, UndoExecutor* executor, const UndoStepDone& stepDone)
{
    UndoRunResult run;
    bool failed = false;
    for (const UndoAction& a : plan.actions) {
        UndoStep step;
        if (a.kind == UNDO_KEEP) {
            step.result = "kept";
            step.reason = a.reason;
        } else if (a.kind == UNDO_LISTED) {
            step.result = "listed";
        } else if (failed && (a.kind == UNDO_REMOVE_RECORD || a.kind == UNDO_REMOVE_COPY)) {
            step.result = "skipped";
            step.reason = "something could not be undone; the record stays for another run";
        } else {
            // A journal that cannot be written leaves the undo as it would be without one.
            if (a.kind == UNDO_REMOVE_RECORD) {
                // The journal is written just before the record goes. It lists the folders still
                // to remove after the record, so a run stopped at that point leaves something to
                // resume from. An empty text means there is no journal to write.
                const std::string journal = UndoJournalText(plan);
                if (!journal.empty())
                    executor->WriteJournal(journal);
            }
            // The executor may overwrite result and reason during its call. Resetting them first
            // keeps one step's result out of the next.
            executor->result = "done";
            executor->reason.clear();
            if (Dispatch(a, executor)) {
                step.result = executor->result;
            } else {
                step.result = "failed";
                failed = true;
            }
            // The executor's reason is recorded for both success and failure.
            step.reason = executor->reason;
        }
        run.steps.push_back(step);
        if (stepDone)
            stepDone(run.steps.size() - 1, step);
    }
    // A stale journal of this record (a run killed before its record went) goes too.
    if (!failed)
        executor->RemoveJournal();
    // The run counts as completed only when no step failed.
    run.completed = !failed;
    return run;
}

std::string UndoJournalText(const UndoPlan& plan)
{
    // Only REMOVE_FOLDER actions planned after REMOVE_RECORD are collected; afterRecord stays true
    // once set. These are the folders that would outlive the record.
    std::vector<RecordItem> folders;
    bool afterRecord = false;
    for (const UndoAction& a : plan.actions) {
        afterRecord |= a.kind == UNDO_REMOVE_RECORD;
        if (!afterRecord || a.kind != UNDO_REMOVE_FOLDER)
            continue;
        RecordItem folder;
        folder.kind = ITEM_FOLDER;
        folder.path = a.path;
        // Each folder is written as one the installation made, present afterwards, so reading the
        // journal back gives the same kind of items that the planner removes.
        folder.after.exists = true;
        folders.push_back(folder);
    }
    if (folders.empty())
        return "";
    // A record header carrying the current format, the destination and the record's path.
    // ReadUndoJournal later checks that path.
    const std::string header = "{\"kind\": \"record\", \"format\": " +
                               std::to_string(RECORD_FORMAT) +
                               ", \"destination\": " + PlanJsonString(plan.destination) +
                               ", \"record\": " + PlanJsonString(plan.record) + "}";
    return RecordLine(header, "done", folders);
}

bool ReadUndoJournal(const std::string& text, const std::string& recordPath,
                     InstallRecord* record)
{
    std::string why;
    // The journal must parse as a record, and its path must equal recordPath with case ignored. A
    // journal left by another record is refused.
    return ReadInstallRecord(text, record, &why) && Upper(record->path) == Upper(recordPath);
}

std::string UndoJournalName(const std::string& recordPath)
{
    const std::string upper = Upper(recordPath);
    // The name comes from the upper-cased record path, so the same record spelled in another case
    // gets the same journal. "U", at most seven characters of the checksum and ".JRN" fit an 8.3
    // name.
    return "U" + FileChecksum(upper.data(), upper.size()).substr(0, 7) + ".JRN";
}
