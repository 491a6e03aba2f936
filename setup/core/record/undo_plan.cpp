// The undo planner and its loop; see undo_plan.h.
#include "setup/core/record/undo_plan.h"
#include "setup/core/record/record_paths.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "setup/core/plan/plan.h"

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Whether two states hold the same setting or value (a registry value of the same type).
bool SameValue(const RecordState& a, const RecordState& b)
{
    return a.hasValue == b.hasValue && (!a.hasValue || (a.value == b.value && a.type == b.type));
}

// The setting or value as the machine holds it now.
RecordState ReadValue(MachineState* state, const RecordItem& i)
{
    RecordState now;
    now.hasValue = i.kind == ITEM_INI
                       ? state->IniValue(i.path, i.section, i.key, &now.value)
                       : state->RegistryValue(i.path, i.key, &now.value, &now.type);
    return now;
}

// An action whose intent has no confirmation (its run was stopped) judged by looking at
// the machine: each item's state after is what the machine holds now. Every write replaces
// a file whole (a temporary file renamed over it), so a file is as before or as the action
// left it. A setting or value is the action's when it holds the value the intent named, as
// before when it holds the earlier one; anything else is not known to be the action's.
void JudgeUnconfirmed(RecordAction* a, MachineState* state)
{
    std::vector<RecordItem> items;
    for (RecordItem i : a->items) {
        RecordState& after = i.after;
        switch (i.kind) {
        case ITEM_FILE:
        case ITEM_FOLDER:
            after.file = state->File(i.path);
            after.exists = after.file.exists;
            break;
        case ITEM_DELETED:
            if (state->File(i.path).exists)
                continue;  // the pattern had not reached it
            break;
        case ITEM_INI:
        case ITEM_REGISTRY: {
            if (SameValue(i.before, ReadValue(state, i)))
                after = i.before;
            after.exists = true;
            break;
        }
        case ITEM_LINE: {
            std::string text;
            after.exists = state->ReadText(i.path, &text) &&
                           IniTextHasLine(text, i.section, i.key, i.value);
            break;
        }
        case ITEM_KEY: after.exists = state->RegistryKey(i.path); break;
        case ITEM_GROUP: after.exists = state->ProgmanGroup(i.path); break;
        case ITEM_ITEM:
            after.file = state->ProgmanItem(i.path, i.key);
            after.exists = after.file.exists;
            break;
        case ITEM_STORE: {
            MachineStore store;
            after.exists = MachineStoreNamed(i.path, &store) && state->Store(store);
            break;
        }
        }
        items.push_back(i);
    }
    a->items = items;
}

// Whether an item of a stopped action was reached: not as before the action.
bool Reached(const RecordItem& i)
{
    switch (i.kind) {
    case ITEM_FILE:
    case ITEM_FOLDER:
    case ITEM_ITEM: return i.after.exists != i.before.exists || !SameFile(i.after.file, i.before.file);
    case ITEM_INI:
    case ITEM_REGISTRY: return !SameValue(i.before, i.after);
    default: return i.after.exists != i.before.exists;
    }
}

// A repair puts back what an earlier run left: each thing it put back counts as that run's,
// in the state the repair gave it (a shortcut written anew has a new date), so that the
// undo takes it away as it takes the installation's, and never brings back the damage the
// repair replaced. An INI file the repair rewrote is not taken as the installation's whole
// file (a person's setting in it would go with a whole restore): it is undone setting by
// setting. The copies the repair kept go with the record's other copies (into *copies).
// What no earlier run touched stays the repair's own, undone with its run.
void FoldRepairs(InstallRecord* r, std::vector<RecordItem>* copies)
{
    std::set<std::string> iniFiles;
    for (const RecordAction& a : r->actions)
        for (const RecordItem& i : a.items)
            if (i.kind == ITEM_INI || i.kind == ITEM_LINE)
                iniFiles.insert(UpperName(i.path));
    std::map<std::string, RecordItem*> earlier;
    for (RecordAction& a : r->actions) {
        const bool repair = a.run < r->runs.size() && r->runs[a.run].kind == RECORD_RUN_REPAIR;
        std::vector<RecordItem> own;
        for (RecordItem& i : a.items) {
            const std::string id = RecordItemIdentity(i);
            auto it = earlier.find(id);
            if (!repair) {
                earlier[id] = &i;
                continue;
            }
            if (!i.copy.empty())
                copies->push_back(i);
            const bool done = a.confirmed ? a.result == "done" : Reached(i);
            if (it == earlier.end())
                own.push_back(i);
            else if (done && !(i.kind == ITEM_FILE && iniFiles.count(UpperName(i.path))))
                it->second->after = i.after;
        }
        if (repair)
            a.items = own;
    }
}

struct Entry {
    const RecordItem* item;
    size_t run;
    bool judged;  // its action was unconfirmed and judged by looking
};

struct Planner {
    Planner(const InstallRecord& r, MachineState* s) : record(r), state(s) {}
    const InstallRecord& record;
    MachineState* state;
    UndoPlan plan;
    std::string copyFolder;  // the copies the record may restore from and remove

    std::vector<Entry> items;              // every item undone, in the order of the record
    std::map<std::string, size_t> first, last;  // by identity and run
    std::set<std::string> iniFiles;        // files with settings or lines (upper case)
    std::set<std::string> wholeFiles;      // INI files of the run being undone given back whole
    std::set<std::string> createdSections;
    std::vector<std::string> folders;      // folders the installation made
    std::vector<const RecordItem*> copies;
    std::vector<RecordItem> keptItems;     // what the undo leaves, as the record keeps it
    bool keepsCopy = false;                // a copy stays beside a kept file
    size_t runNow = SIZE_MAX;              // the run being undone
    // A run's registration file as it was before it, where the machine keeps the registry in
    // a file a person had (a plain tree's): the undo that gives its text back gives its date.
    std::map<size_t, FileState> registryFileBefore;
    // The machine as the undo will have left it when it comes to an earlier run: a file's
    // state, a setting's value (present, value); not there: read from the machine.
    std::map<std::string, FileState> fileNow;
    std::map<std::string, RecordState> valueNow;

    std::string RunKey(const RecordItem& i, size_t run) const
    {
        return RecordItemIdentity(i) + "#" + std::to_string(run);
    }
    std::string RunKey(size_t at) const { return RunKey(*items[at].item, items[at].run); }
    const RecordItem& Earliest(size_t at) const { return *items[first.at(RunKey(at))].item; }

    FileState FileNow(const std::string& path)
    {
        auto it = fileNow.find(UpperName(path));
        return it != fileNow.end() ? it->second : state->File(path);
    }
    RecordState ValueNow(const RecordItem& i)
    {
        auto it = valueNow.find(RecordItemIdentity(i));
        return it != valueNow.end() ? it->second : ReadValue(state, i);
    }

    void Add(UndoKind kind, const RecordItem& i)
    {
        UndoAction a;
        a.kind = kind;
        a.path = i.path;
        a.section = i.section;
        a.key = i.key;
        a.value = i.value;
        if ((kind == UNDO_SET_REGISTRY || kind == UNDO_REMOVE_KEY) &&
            registryFileBefore.count(runNow))
            a.expect = registryFileBefore[runNow];
        plan.actions.push_back(a);
    }
    void Keep(size_t at, const std::string& what, const char* reason)
    {
        const RecordItem& i = *items[at].item;
        Add(UNDO_KEEP, i);
        plan.actions.back().path = what;
        plan.actions.back().reason = items[at].judged ? UNDO_UNCERTAIN : reason;
        RecordItem kept = Earliest(at);
        kept.after = i.after;
        if (i.kind == ITEM_FILE && CopyThere(kept.copy, kept.before.file))
            keepsCopy = true;
        else
            kept.copy.clear();
        keptItems.push_back(kept);
    }
    // A copy the record may use: in its own copy folder, whole (as the file was before).
    bool CopyThere(const std::string& copy, const FileState& before)
    {
        return !copy.empty() && FolderHolds(copyFolder, copy) && SameFile(state->File(copy), before);
    }

    void Index(const std::vector<RecordAction>& actions, size_t fromRun)
    {
        for (const RecordAction& a : actions) {
            if (a.run < fromRun)
                continue;
            for (const RecordItem& i : a.items) {
                const std::string key = RunKey(i, a.run);
                if (!first.count(key))
                    first[key] = items.size();
                last[key] = items.size();
                if (i.kind == ITEM_INI || i.kind == ITEM_LINE)
                    iniFiles.insert(UpperName(i.path));
                if (i.kind == ITEM_STORE && i.path == MachineStoreName(STORE_REGISTRY) &&
                    i.before.exists && !i.before.file.checksum.empty() &&
                    !registryFileBefore.count(a.run))
                    registryFileBefore[a.run] = i.before.file;
                items.push_back(Entry{&i, a.run, !a.confirmed});
            }
        }
    }

    // On coming to a run: an INI file still as the run left it (or as it was before it) is
    // given back whole, byte for byte; one changed since, setting by setting.
    void EnterRun(size_t run)
    {
        runNow = run;
        wholeFiles.clear();
        for (size_t at = 0; at < items.size(); at++) {
            const RecordItem& i = *items[at].item;
            if (items[at].run != run || i.kind != ITEM_FILE || !iniFiles.count(UpperName(i.path)) ||
                last[RunKey(at)] != at)
                continue;
            const FileState now = FileNow(i.path);
            if (SameFile(now, Earliest(at).before.file) || SameFile(now, i.after.file))
                wholeFiles.insert(UpperName(i.path));
        }
    }

    void File(size_t at, const RecordItem& i)
    {
        const std::string upper = UpperName(i.path);
        const RecordItem& earliest = Earliest(at);
        const FileState& before = earliest.before.file;
        const bool ini = iniFiles.count(upper) != 0;
        if (!i.copy.empty())
            copies.push_back(&i);
        if (at == last[RunKey(at)]) {
            const FileState now = FileNow(i.path);
            const FileState& after = i.after.file;
            if (SameFile(now, before)) {
                // as before the run: nothing to do
            } else if (SameFile(now, after)) {
                if (!before.exists) {
                    Add(UNDO_REMOVE_FILE, i);
                    plan.actions.back().expect = after;
                    fileNow[upper] = before;
                } else if (!CopyThere(earliest.copy, before)) {
                    Keep(at, i.path, UNDO_COPY_MISSING);
                } else {
                    Add(UNDO_RESTORE_FILE, i);
                    plan.actions.back().copy = earliest.copy;
                    plan.actions.back().expect = after;
                    fileNow[upper] = before;
                    RestoredWhole(i.path, items[at].run);
                }
            } else if (!ini) {
                Keep(at, i.path, UNDO_CHANGED_SINCE);
            } else {
                fileNow[upper] = FileState();  // undone setting by setting: not known
                fileNow[upper].exists = true;
                fileNow[upper].size = -1;
            }
        }
        if (at == first[RunKey(at)] && ini && !wholeFiles.count(upper) && !before.exists &&
            FileNow(i.path).exists)
            Add(UNDO_REMOVE_INI_FILE, i);
    }
    // A file given back whole holds the values its settings had before the run.
    void RestoredWhole(const std::string& path, size_t run)
    {
        for (size_t k = 0; k < items.size(); k++) {
            const RecordItem& s = *items[k].item;
            if (items[k].run == run && s.kind == ITEM_INI && UpperName(s.path) == UpperName(path) &&
                first[RunKey(k)] == k)
                valueNow[RecordItemIdentity(s)] = s.before;
        }
    }

    void Setting(size_t at, const RecordItem& i)
    {
        if (i.kind == ITEM_INI && wholeFiles.count(UpperName(i.path)) &&
            state->IniInText(i.path, i.section))
            return;
        const RecordItem& earliest = Earliest(at);
        if (at == last[RunKey(at)]) {
            const RecordState now = ValueNow(i);
            const RecordState& before = earliest.before;
            if (SameValue(before, now)) {
                // as before the run
            } else if (SameValue(i.after, now)) {
                Add(i.kind == ITEM_INI ? UNDO_SET_INI : UNDO_SET_REGISTRY, i);
                plan.actions.back().removes = !before.hasValue;
                plan.actions.back().value = before.value;
                plan.actions.back().type = before.type;
                valueNow[RecordItemIdentity(i)] = before;
            } else {
                std::string what = i.kind == ITEM_INI ? i.path + " [" + i.section + "] " + i.key
                                                      : i.path + " " + (i.key.empty() ? "@" : i.key);
                Keep(at, what, UNDO_CHANGED_SINCE);
            }
        }
        // A section the run made goes where it came: after the last setting in it.
        const std::string section =
            UpperName(i.path) + "|" + UpperName(i.section) + "#" + std::to_string(items[at].run);
        if (i.kind == ITEM_INI && !i.before.section && !createdSections.count(section)) {
            bool earlier = false;  // a setting of the run before this one made it
            for (size_t k = 0; k < at; k++)
                earlier |= items[k].run == items[at].run && items[k].item->kind == ITEM_INI &&
                           UpperName(items[k].item->path) == UpperName(i.path) &&
                           UpperName(items[k].item->section) == UpperName(i.section) &&
                           !items[k].item->before.section;
            if (!earlier) {
                createdSections.insert(section);
                if (state->IniSection(i.path, i.section)) {
                    Add(UNDO_REMOVE_SECTION, i);
                    plan.actions.back().key.clear();
                }
            }
        }
    }

    void Item(size_t at)
    {
        const RecordItem& i = *items[at].item;
        if (items[at].run != runNow)
            EnterRun(items[at].run);
        const std::string key = RunKey(at);
        const RecordItem& earliest = Earliest(at);
        switch (i.kind) {
        case ITEM_FILE: File(at, i); break;
        case ITEM_FOLDER:
            if (at == first[key] && !i.before.exists && i.after.exists)
                folders.push_back(i.path);
            break;
        case ITEM_DELETED: Add(UNDO_LISTED, i); break;
        case ITEM_INI:
        case ITEM_REGISTRY: Setting(at, i); break;
        case ITEM_LINE: {
            std::string text;
            if (at == last[key] && !wholeFiles.count(UpperName(i.path)) && !earliest.before.exists &&
                i.after.exists && state->ReadText(i.path, &text) &&
                IniTextHasLine(text, i.section, i.key, i.value))
                Add(UNDO_REMOVE_LINE, i);
            break;
        }
        case ITEM_KEY:
            if (at == first[key] && !i.before.exists && i.after.exists && state->RegistryKey(i.path))
                Add(UNDO_REMOVE_KEY, i);
            break;
        case ITEM_GROUP:
            if (at == first[key] && !i.before.exists && i.after.exists && state->ProgmanGroup(i.path))
                Add(UNDO_DELETE_GROUP, i);
            break;
        case ITEM_ITEM: {
            if (at != last[key] || earliest.before.exists || !i.after.exists)
                break;
            // A shortcut recorded with its checksum goes only as the installation left it;
            // one of an older record, as soon as it is there.
            const FileState now = state->ProgmanItem(i.path, i.key);
            const bool checked = !i.after.file.checksum.empty();
            if (checked && now.exists && !SameFile(now, i.after.file)) {
                Keep(at, i.path + "\\" + i.key, UNDO_CHANGED_SINCE);
            } else if (now.exists) {
                Add(UNDO_DELETE_ITEM, i);
                if (checked)
                    plan.actions.back().expect = i.after.file;
            }
            break;
        }
        case ITEM_STORE: {
            MachineStore store;
            if (at == first[key] && !i.before.exists && i.after.exists &&
                MachineStoreNamed(i.path, &store) && state->Store(store))
                Add(UNDO_REMOVE_STORE, i);
            break;
        }
        }
    }

    // What a killed run left: the temporary files whose names its header wrote ahead, in
    // the folders the record names.
    void Leftovers()
    {
        std::set<std::string> places = {UpperName(copyFolder), UpperName(FolderOf(record.opened))};
        std::vector<std::string> ordered = {copyFolder, FolderOf(record.opened)};
        for (const Entry& e : items) {
            const RecordItemKind k = e.item->kind;
            if (k != ITEM_FILE && k != ITEM_FOLDER && k != ITEM_DELETED && k != ITEM_INI &&
                k != ITEM_LINE)
                continue;
            const std::string f = k == ITEM_FOLDER ? e.item->path : FolderOf(e.item->path);
            if (!f.empty() && places.insert(UpperName(f)).second)
                ordered.push_back(f);
        }
        for (const RecordRun& run : record.runs) {
            if (run.temporaries.empty())
                continue;
            for (const std::string& f : ordered)
                for (const std::string& name : state->Folder(f))
                    if (TemporaryOf(run.temporaries, name)) {
                        UndoAction a;
                        a.kind = UNDO_REMOVE_TEMPORARY;
                        a.path = f + "\\" + name;
                        a.expect = state->File(a.path);
                        if (!a.expect.folder)
                            plan.actions.push_back(a);
                    }
        }
    }

    // After the things themselves: the copies, their folder, the record, and the folders
    // the installation made, the innermost first; those holding the record after it. A copy
    // beside a kept file stays, and so does the record, reduced to what is kept.
    void Finish(bool wholeRecord)
    {
        std::reverse(copies.begin(), copies.end());  // in the record's order
        std::set<std::string> keptCopies;
        for (const RecordItem& k : keptItems)
            if (!k.copy.empty())
                keptCopies.insert(UpperName(k.copy));
        for (const RecordItem* c : copies) {
            if (keptCopies.count(UpperName(c->copy)) || !FolderHolds(copyFolder, c->copy) ||
                !state->File(c->copy).exists)
                continue;
            UndoAction a;
            a.kind = UNDO_REMOVE_COPY;
            a.path = c->copy;
            a.expect = state->File(c->copy);
            plan.actions.push_back(a);
        }
        if (!keepsCopy && state->File(copyFolder).exists && wholeRecord)
            folders.push_back(copyFolder);
        std::stable_sort(folders.begin(), folders.end(),
                         [](const std::string& a, const std::string& b) {
                             return a.size() > b.size();
                         });
        const std::string opened = record.opened;
        const bool removes = wholeRecord && !keepsCopy;
        bool recordDone = false;
        for (const std::string& f : folders) {
            if (FolderHolds(f, opened) && !removes)
                continue;  // it holds the record, which stays
            if (!recordDone && FolderHolds(f, opened)) {
                RecordStep(removes);
                recordDone = true;
            }
            if (!state->File(f).exists)
                continue;
            UndoAction a;
            a.kind = UNDO_REMOVE_FOLDER;
            a.path = f;
            plan.actions.push_back(a);
        }
        if (!recordDone)
            RecordStep(removes);
    }
    void RecordStep(bool removes)
    {
        UndoAction a;
        a.kind = removes ? UNDO_REMOVE_RECORD : UNDO_REDUCE_RECORD;
        a.path = record.opened;
        if (!removes)
            a.value = ReducedText();
        if (removes || !a.value.empty())
            plan.actions.push_back(a);
    }
    // The record reduced to what the undo leaves: the first run's header and a line a kept
    // thing; or, after the rollback of a later run that left nothing, the runs before it.
    // "" when it stays as it is.
    std::string ReducedText()
    {
        if (rollback || !keepsCopy)
            return rollbackCut;
        std::string text = record.runs.front().header + "\n";
        for (const RecordItem& k : keptItems)
            text += RecordLine("{\"kind\": \"kept\"}", "done", {k});
        return text;
    }
    bool rollback = false;    // only the last installation is undone
    std::string rollbackCut;  // the record without it, when nothing of it is kept
};

}  // namespace

bool TemporaryOf(const std::string& temporaries, const std::string& name)
{
    const std::string end = ".TMP";
    if (temporaries.empty() || name.size() <= temporaries.size() + end.size() ||
        name.compare(0, temporaries.size(), temporaries) != 0 ||
        UpperName(name.substr(name.size() - end.size())) != end)
        return false;
    for (size_t at = temporaries.size(); at < name.size() - end.size(); at++)
        if (!std::isxdigit((unsigned char)name[at]))
            return false;
    return true;
}

UndoPlan PlanUndo(const InstallRecord& record, MachineState* state, bool lastRunOnly)
{
    InstallRecord judged = record;
    if (judged.opened.empty())
        judged.opened = judged.path;
    for (RecordAction& a : judged.actions)
        if (!a.confirmed)
            JudgeUnconfirmed(&a, state);
    std::vector<RecordItem> repairCopies;
    FoldRepairs(&judged, &repairCopies);
    // The run a rollback undoes: the last installation.
    size_t fromRun = 0;
    if (lastRunOnly)
        for (size_t r = 0; r < judged.runs.size(); r++)
            if (judged.runs[r].kind == RECORD_RUN_INSTALLATION)
                fromRun = r;
    Planner p(judged, state);
    p.plan.record = judged.path;
    p.plan.destination = judged.destination;
    p.copyFolder = FolderOf(judged.opened) + "\\" + RECORD_COPY_FOLDER;
    p.rollback = fromRun > 0;
    p.Index(judged.actions, fromRun);
    p.Leftovers();
    for (size_t at = p.items.size(); at-- > 0;)
        p.Item(at);
    for (const RecordItem& c : repairCopies)
        p.copies.insert(p.copies.begin(), &c);
    bool anythingKept = false;
    for (const UndoAction& a : p.plan.actions)
        anythingKept |= a.kind == UNDO_KEEP;
    if (fromRun > 0 && !anythingKept)
        p.rollbackCut = judged.text.substr(0, judged.runs[fromRun].offset);
    p.Finish(fromRun == 0);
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
    case UNDO_REDUCE_RECORD: return "reduce-record";
    case UNDO_REMOVE_TEMPORARY: return "remove-temporary";
    }
    return "unknown";
}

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
    if (a.kind == UNDO_SET_REGISTRY && !a.removes && !a.type.empty())
        out += ", \"type\": " + PlanJsonString(a.type);
    if (a.kind == UNDO_RESTORE_FILE)
        out += ", \"copy\": " + PlanJsonString(a.copy);
    if (a.kind == UNDO_KEEP)
        out += ", \"reason\": " + PlanJsonString(a.reason);
    return out + "}";
}

std::string UndoActionText(const UndoAction& a)
{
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
    case UNDO_REDUCE_RECORD: return "keep the record " + a.path + " for what is kept";
    case UNDO_REMOVE_TEMPORARY: return "remove " + a.path + " (left by a stopped run)";
    }
    return "";
}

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
    case UNDO_REDUCE_RECORD: return e->ReduceRecord(a);
    case UNDO_REMOVE_TEMPORARY: return e->RemoveFile(a);
    case UNDO_KEEP:
    case UNDO_LISTED: return true;
    }
    return false;
}

UndoRunResult CarryOutUndo(const UndoPlan& plan, UndoExecutor* executor, const UndoStepDone& stepDone)
{
    UndoRunResult run;
    bool failed = false;
    for (const UndoAction& a : plan.actions) {
        UndoStep step;
        if (a.kind == UNDO_KEEP) {
            step.result = "kept";
            step.reason = a.reason;
            failed |= a.reason == UNDO_UNCERTAIN;  // not known to be undone: never "done"
        } else if (a.kind == UNDO_LISTED) {
            step.result = "listed";
        } else if (failed && (a.kind == UNDO_REMOVE_RECORD || a.kind == UNDO_REMOVE_COPY ||
                              a.kind == UNDO_REDUCE_RECORD)) {
            step.result = "skipped";
            step.reason = "something could not be undone; the record stays for another run";
        } else {
            // A journal that cannot be written leaves the undo as it would be without one.
            if (a.kind == UNDO_REMOVE_RECORD) {
                const std::string journal = UndoJournalText(plan);
                if (!journal.empty())
                    executor->WriteJournal(journal);
            }
            executor->result = "done";
            executor->reason.clear();
            if (Dispatch(a, executor)) {
                step.result = executor->result;
            } else {
                step.result = "failed";
                failed = true;
            }
            step.reason = executor->reason;
        }
        run.steps.push_back(step);
        if (stepDone)
            stepDone(run.steps.size() - 1, step);
    }
    // A stale journal of this record (a run killed before its record went) goes too.
    if (!failed)
        executor->RemoveJournal();
    run.completed = !failed;
    return run;
}

std::string UndoJournalText(const UndoPlan& plan)
{
    std::vector<RecordItem> folders;
    bool afterRecord = false;
    for (const UndoAction& a : plan.actions) {
        afterRecord |= a.kind == UNDO_REMOVE_RECORD;
        if (!afterRecord || a.kind != UNDO_REMOVE_FOLDER)
            continue;
        RecordItem folder;
        folder.kind = ITEM_FOLDER;
        folder.path = a.path;
        folder.after.exists = true;
        folders.push_back(folder);
    }
    if (folders.empty())
        return "";
    RecordRun run;
    run.kind = RECORD_RUN_UNINSTALL;
    return RecordHeaderLine(run, "", "", 0, plan.destination, plan.record, folders);
}

bool ReadUndoJournal(const std::string& text, const std::string& recordPath,
                     InstallRecord* record)
{
    std::string why;
    return ReadInstallRecord(text, record, &why) && UpperName(record->path) == UpperName(recordPath);
}

std::string UndoJournalName(const std::string& recordPath)
{
    const std::string upper = UpperName(recordPath);
    return "U" + FileChecksum(upper.data(), upper.size()).substr(0, 7) + ".JRN";
}
