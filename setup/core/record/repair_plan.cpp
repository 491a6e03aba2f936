// The repair planner; see repair_plan.h.
#include "setup/core/record/repair_plan.h"
#include "setup/core/record/record_paths.h"

#include <cctype>
#include <map>
#include <set>

namespace {

// A Program Manager command's name (upper case), its group or item title and parameters.
struct ProgmanCommand {
    std::string name, title;
};
ProgmanCommand ReadProgmanCommand(const std::string& command)
{
    ProgmanCommand c;
    std::vector<std::string> parameters;
    if (!ProgmanCommandParts(command, &c.name, &parameters))
        return ProgmanCommand();
    c.name = UpperName(c.name);
    if (c.name == "CREATEGROUP" && !parameters.empty())
        c.title = parameters[0];
    else if (c.name == "ADDITEM")
        c.title = ProgmanItemTitle(parameters);
    return c;
}

struct Repairer {
    const InstallRecord& record;
    const Plan& installer;
    // The installer's actions chosen, by their index: a copy narrowed to what puts back.
    std::map<size_t, PlanAction> chosen;
    std::vector<PlanAction> settings;  // settings and lines no installer action names
    std::set<std::string> progmanTitles;  // "index|title" of the items to add

    void Keep(RepairItem* item, const char* reason)
    {
        item->putBack = false;
        item->reason = reason;
    }

    bool FindFile(const std::string& path, size_t* at) const
    {
        for (size_t k = 0; k < installer.actions.size(); k++) {
            const PlanAction& a = installer.actions[k];
            if (a.kind == PLAN_FILE && !a.networkCheck && !a.nameRefused && !a.stops &&
                UpperName(a.target) == UpperName(path)) {
                *at = k;
                return true;
            }
        }
        return false;
    }

    void File(const VerifyFinding& f, RepairItem* item)
    {
        size_t at = 0;
        if (f.state == VERIFY_CHANGED && !FolderHolds(record.destination, f.path))
            return Keep(item, REPAIR_SHARED_CHANGED);
        if (!FindFile(f.path, &at))
            return;  // an INI file or a folder's: decided once its settings are (Settle)
        PlanAction a = installer.actions[at];
        a.replaceQuestion = false;  // the repair has decided
        chosen.emplace(at, a);
        item->putBack = true;
    }

    // A setting or line: the installer's own action when it names it, else one made from the
    // record (the type manager's settings), with the value the installation left.
    void Setting(const VerifyFinding& f, RepairItem* item)
    {
        if (f.state == VERIFY_CHANGED)
            return Keep(item, REPAIR_CHANGED_BY_PERSON);
        const bool line = f.kind == ITEM_LINE;
        for (size_t k = 0; k < installer.actions.size(); k++) {
            const PlanAction& a = installer.actions[k];
            if ((a.kind == PLAN_INI || a.kind == PLAN_ASSOCIATION) && a.adds == line &&
                UpperName(a.file) == UpperName(f.path) && UpperName(a.iniSection) == UpperName(f.section) &&
                UpperName(a.key) == UpperName(f.key) && (!line || a.value == f.value)) {
                PlanAction put = a;
                put.value = line ? f.value : f.left.value;
                put.deletes = false;
                chosen.emplace(k, put);
                item->putBack = true;
                return;
            }
        }
        PlanAction a;
        a.kind = PLAN_INI;
        a.file = f.path;
        a.iniSection = f.section;
        a.key = f.key;
        a.value = line ? f.value : f.left.value;
        a.adds = line;
        settings.push_back(a);
        item->putBack = true;
    }

    // A registry value: the installer's merge, naming only the values to put back.
    void Registry(const VerifyFinding& f, RepairItem* item)
    {
        if (f.state == VERIFY_CHANGED)
            return Keep(item, REPAIR_CHANGED_BY_PERSON);
        if (!f.key.empty())
            return Keep(item, REPAIR_NOT_IN_PLAN);  // a merge sets default values only
        for (size_t k = 0; k < installer.actions.size(); k++) {
            const PlanAction& a = installer.actions[k];
            bool names = a.entries.empty();  // setup's own plan reads them at the merge
            for (const PlanRegistryEntry& e : a.entries)
                names |= UpperName(e.key) == UpperName(f.path);
            if (a.kind != PLAN_REGISTRY || a.file.empty() || !names)
                continue;
            auto it = chosen.find(k);
            if (it == chosen.end()) {
                it = chosen.emplace(k, a).first;
                it->second.entries.clear();
            }
            it->second.entries.push_back(PlanRegistryEntry{f.path, f.left.value});
            item->putBack = true;
            return;
        }
        Keep(item, REPAIR_NOT_IN_PLAN);
    }

    // A group or item: the installer's Program Manager action that makes it.
    void Progman(const VerifyFinding& f, RepairItem* item)
    {
        if (f.state == VERIFY_CHANGED)
            return Keep(item, REPAIR_CHANGED_BY_PERSON);
        for (size_t k = 0; k < installer.actions.size(); k++) {
            const PlanAction& a = installer.actions[k];
            if (a.kind != PLAN_PROGMAN || !a.problem.empty())
                continue;
            std::string group;
            for (const std::string& command : a.commands) {
                const ProgmanCommand c = ReadProgmanCommand(command);
                if (c.name == "CREATEGROUP")
                    group = c.title;
                if (UpperName(group) != UpperName(f.path) ||
                    (f.kind == ITEM_ITEM && (c.name != "ADDITEM" || UpperName(c.title) != UpperName(f.key))))
                    continue;
                chosen.emplace(k, a);
                if (f.kind == ITEM_ITEM)
                    progmanTitles.insert(std::to_string(k) + "|" + UpperName(f.key));
                item->putBack = true;
                return;
            }
        }
        Keep(item, REPAIR_NOT_IN_PLAN);
    }

    // A chosen Program Manager action keeps its other commands (the group, its display) and
    // adds only the items to put back.
    void NarrowProgman(size_t k, PlanAction* a) const
    {
        std::vector<std::string> commands;
        for (const std::string& command : a->commands) {
            const ProgmanCommand c = ReadProgmanCommand(command);
            if (c.name != "ADDITEM" || progmanTitles.count(std::to_string(k) + "|" + UpperName(c.title)))
                commands.push_back(command);
        }
        a->commands = commands;
    }

    // Whether a chosen action writes below or into path.
    bool Writes(const std::string& path) const
    {
        auto into = [&](const std::string& p) { return UpperName(p) == UpperName(path) || FolderHolds(path, p); };
        for (const auto& [k, a] : chosen)
            if ((a.kind == PLAN_FILE && into(a.target)) ||
                ((a.kind == PLAN_INI || a.kind == PLAN_ASSOCIATION) && into(a.file)))
                return true;
        for (const PlanAction& a : settings)
            if (into(a.file))
                return true;
        return false;
    }

    // Folders and INI files that no action of their own puts back come back with what
    // goes into them, or are kept.
    void Settle(RepairItem* item) const
    {
        const VerifyFinding& f = item->finding;
        if (item->putBack || !item->reason.empty() ||
            (f.kind != ITEM_FILE && f.kind != ITEM_FOLDER))
            return;
        item->putBack = f.state == VERIFY_MISSING && Writes(f.path);
        item->reason = item->putBack ? "" : REPAIR_NOT_IN_PLAN;
    }
};

}  // namespace

void RepairPlanOptions(const InstallRecord& record, PlanOptions* options)
{
    options->destination = record.destination;
    if (record.language)
        options->language = record.language;
    options->name = record.name;
    options->organisation = record.organisation;
}

bool PlanRepair(const InstallRecord& record, const Plan& installer, MachineState* state,
                RepairPlan* repair, std::string* error)
{
    *repair = RepairPlan();
    repair->product = record.product;
    repair->version = record.version;
    if (installer.product != record.product || installer.version != record.version) {
        *error = "the installer is of " + installer.product + " " + installer.version +
                 ", the record of " + record.product + " " + record.version;
        return false;
    }
    Repairer r{record, installer, {}, {}, {}};
    for (const VerifyFinding& f : VerifyInstallation(record, state)) {
        if (f.state == VERIFY_OK)
            continue;
        RepairItem item;
        item.finding = f;
        if (f.state == VERIFY_UNREADABLE) {
            r.Keep(&item, REPAIR_UNREADABLE);
        } else {
            switch (f.kind) {
            case ITEM_FILE: r.File(f, &item); break;
            case ITEM_INI:
            case ITEM_LINE: r.Setting(f, &item); break;
            case ITEM_REGISTRY: r.Registry(f, &item); break;
            case ITEM_GROUP:
            case ITEM_ITEM: r.Progman(f, &item); break;
            default: break;  // folders: settled below
            }
        }
        repair->items.push_back(item);
    }
    for (RepairItem& item : repair->items) {
        r.Settle(&item);
        (item.putBack ? repair->putBack : repair->kept)++;
    }
    repair->run = installer;
    repair->run.actions.clear();
    repair->run.marks.clear();
    for (auto& [k, a] : r.chosen) {
        if (a.kind == PLAN_PROGMAN)
            r.NarrowProgman(k, &a);
        repair->run.actions.push_back(a);
    }
    for (const PlanAction& a : r.settings)
        repair->run.actions.push_back(a);
    return true;
}

std::string RepairItemJson(const RepairItem& item)
{
    std::string json = VerifyFindingJson(item.finding);
    json.pop_back();  // its closing brace
    json += std::string(", \"repair\": ") + (item.putBack ? "\"put back\"" : "\"kept\"");
    if (!item.putBack)
        json += ", \"reason\": " + PlanJsonString(item.reason);
    return json + "}";
}

std::string RepairItemText(const RepairItem& item)
{
    const std::string what = VerifyFindingText(item.finding);
    return item.putBack ? "put back: " + what : "kept: " + what + ": " + item.reason;
}
