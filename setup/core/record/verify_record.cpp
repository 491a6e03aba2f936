// The check of an installation against its record; see verify_record.h.
#include "setup/core/record/verify_record.h"
#include "setup/core/record/record_paths.h"

#include <cctype>
#include <map>
#include <set>

#include "setup/core/plan/plan.h"

namespace {

// The parts of a file's state that differ, as "size 5, date ...", for each side.
void FileDifference(const FileState& left, const FileState& now, VerifyFinding* f)
{
    // Joins the parts with ", ". A file differing in size and date gets "size 5, date ..." on each
    // side.
    auto add = [](std::string* text, const std::string& part) {
        *text += (text->empty() ? "" : ", ") + part;
    };
    if (left.size != now.size) {
        add(&f->expected, "size " + std::to_string(left.size));
        add(&f->found, "size " + std::to_string(now.size));
    }
    if (left.date != now.date) {
        add(&f->expected, "date " + left.date);
        add(&f->found, "date " + now.date);
    }
    // Content is compared only when the sizes agree. A size difference already tells the files
    // apart, so the content is not listed then.
    if (left.size == now.size && left.checksum != now.checksum) {
        add(&f->expected, "content " + left.checksum);
        add(&f->found, "content " + now.checksum);
    }
}

// Checks one recorded item against the machine's state now. iniFiles must be complete before the
// first Check, because File reads it to skip the whole-file comparison for INI files.
struct Checker {
    MachineState* state;
    std::set<std::string> iniFiles;  // files with settings or lines (upper case)

    void File(const RecordItem& i, VerifyFinding* f)
    {
        const FileState now = state->File(i.path);
        const FileState& left = i.after.file;
        // A file found as a folder, or a folder found as a file, counts as missing.
        if (!now.exists || now.folder != left.folder) {
            f->state = VERIFY_MISSING;
        } else if (left.folder || iniFiles.count(UpperName(i.path))) {
            f->state = VERIFY_OK;  // an INI file is checked by its settings and lines
        } else if (now.size < 0) {
            f->state = VERIFY_UNREADABLE;
        } else if (!SameFile(now, left)) {
            f->state = VERIFY_CHANGED;
            FileDifference(left, now, f);
        }
    }

    // A setting or value: missing when gone, changed when another value; one the
    // installation removed is changed when it is there again.
    void Value(const RecordState& left, bool there, const std::string& now, VerifyFinding* f)
    {
        // For example, a setting recorded as "1" and found as "2" is changed, with expected "1"
        // and found "2". A setting the installation removed that is there again is changed with
        // expectedAbsent set, so that it prints as null or "none".
        if (left.hasValue && !there) {
            f->state = VERIFY_MISSING;
        } else if (left.hasValue != there || (there && left.value != now)) {
            f->state = VERIFY_CHANGED;
            f->expected = left.value;
            f->expectedAbsent = !left.hasValue;
            f->found = now;
        }
    }

    void Check(const RecordItem& i, VerifyFinding* f)
    {
        std::string text, value;
        switch (i.kind) {
        case ITEM_FILE: File(i, f); break;
        case ITEM_FOLDER: {
            const FileState now = state->File(i.path);
            f->state = now.exists && now.folder ? VERIFY_OK : VERIFY_MISSING;
            break;
        }
        case ITEM_INI: {
            const bool there = state->IniValue(i.path, i.section, i.key, &value);
            Value(i.after, there, value, f);
            break;
        }
        // A repeatable line is missing both when the file cannot be read and when the line is not
        // in its section.
        case ITEM_LINE:
            f->state = state->ReadText(i.path, &text) &&
                               IniTextHasLine(text, i.section, i.key, i.value)
                           ? VERIFY_OK
                           : VERIFY_MISSING;
            break;
        case ITEM_REGISTRY: {
            const bool there = state->RegistryValue(i.path, i.key, &value);
            Value(i.after, there, value, f);
            break;
        }
        case ITEM_GROUP:
            f->state = state->ProgmanGroup(i.path) ? VERIFY_OK : VERIFY_MISSING;
            break;
        case ITEM_ITEM: {
            const FileState now = state->ProgmanItem(i.path, i.key);
            if (!now.exists) {
                f->state = VERIFY_MISSING;
            } else if (!i.after.file.checksum.empty() && !SameFile(now, i.after.file)) {
                f->state = VERIFY_CHANGED;
                FileDifference(i.after.file, now, f);
            }
            break;
        }
        // These kinds are never checked; Left already drops them before Check is called.
        case ITEM_DELETED:
        case ITEM_KEY:
        case ITEM_STORE: break;
        }
    }
};

// Whether the record's last word on an item says the installation left it there (or, for
// a setting or value, left it set or removed).
bool Left(const RecordItem& i)
{
    switch (i.kind) {
    case ITEM_DELETED:
    case ITEM_KEY:
    case ITEM_STORE: return false;
    case ITEM_INI:
    case ITEM_REGISTRY: return i.after.exists || i.after.hasValue;
    default: return i.after.exists;
    }
}

std::string Json(const std::string& text) { return PlanJsonString(text); }

}  // namespace

std::vector<VerifyFinding> VerifyInstallation(const InstallRecord& record, MachineState* state)
{
    // The first pass finds each item's last word by its identity, keeping the order in which items
    // first appear. The second pass checks only those items.
    Checker checker{state, {}};
    std::vector<std::string> order;
    std::map<std::string, const RecordItem*> last;
    for (const RecordAction& a : record.actions)
        for (const RecordItem& i : a.items) {
            const std::string id = RecordItemIdentity(i);
            // The first record of an item is always taken. A later one replaces it only when its
            // action was confirmed. If action 1 (confirmed) and action 2 (not confirmed) both name
            // a file, action 1's state is checked.
            if (!last.count(id))
                order.push_back(id);
            else if (!a.confirmed)
                continue;
            last[id] = &i;
            // Only records that were taken mark their INI file.
            if (i.kind == ITEM_INI || i.kind == ITEM_LINE)
                checker.iniFiles.insert(UpperName(i.path));
        }
    std::vector<VerifyFinding> findings;
    for (const std::string& id : order) {
        const RecordItem& i = *last[id];
        // An item whose last word says it was deleted, or not left there, yields no finding at
        // all.
        if (!Left(i))
            continue;
        VerifyFinding f;
        f.kind = i.kind;
        f.path = i.path;
        f.section = i.section;
        f.key = i.key;
        f.value = i.value;
        f.left = i.after;
        checker.Check(i, &f);
        findings.push_back(f);
    }
    return findings;
}

VerifyExit VerifyExitCode(const std::vector<VerifyFinding>& findings)
{
    // The first unreadable finding returns the read error at once. Otherwise any finding not ok
    // makes the result "differs".
    VerifyExit code = VERIFY_EXIT_AS_INSTALLED;
    for (const VerifyFinding& f : findings) {
        if (f.state == VERIFY_UNREADABLE)
            return VERIFY_EXIT_READ_ERROR;
        if (f.state != VERIFY_OK)
            code = VERIFY_EXIT_DIFFERS;
    }
    return code;
}

const char* VerifyStateName(VerifyState state)
{
    switch (state) {
    case VERIFY_OK: return "ok";
    case VERIFY_CHANGED: return "changed";
    case VERIFY_MISSING: return "missing";
    case VERIFY_UNREADABLE: return "unreadable";
    }
    return "";
}

std::string VerifyFindingJson(const VerifyFinding& f)
{
    // Each kind writes only its own keys: section for INI settings and lines; key for those,
    // registry values and items; value only for lines.
    std::string out = "{\"item\": " + Json(RecordItemKindName(f.kind)) + ", \"path\": " + Json(f.path);
    if (f.kind == ITEM_INI || f.kind == ITEM_LINE)
        out += ", \"section\": " + Json(f.section);
    if (f.kind == ITEM_INI || f.kind == ITEM_LINE || f.kind == ITEM_REGISTRY ||
        f.kind == ITEM_ITEM)
        out += ", \"key\": " + Json(f.key);
    if (f.kind == ITEM_LINE)
        out += ", \"value\": " + Json(f.value);
    out += ", \"state\": " + Json(VerifyStateName(f.state));
    if (f.state == VERIFY_CHANGED) {
        // A setting the installation removed is expected as JSON null rather than an empty string.
        out += ", \"expected\": " + (f.expectedAbsent ? "null" : Json(f.expected));
        out += ", \"found\": " + Json(f.found);
    }
    return out + "}";
}

std::string VerifyFindingText(const VerifyFinding& f)
{
    std::string what = f.path;
    switch (f.kind) {
    case ITEM_FOLDER: what = "folder " + f.path; break;
    case ITEM_INI: what += " [" + f.section + "] " + f.key; break;
    case ITEM_LINE: what = "line " + f.path + " [" + f.section + "] " + f.key + "=" + f.value; break;
    // An empty registry key is named "@", as in the undo's texts.
    case ITEM_REGISTRY: what = "registry value " + f.path + " " + (f.key.empty() ? "@" : f.key); break;
    case ITEM_GROUP: what = "group " + f.path; break;
    case ITEM_ITEM: what = "item " + f.key + " of group " + f.path; break;
    default: break;
    }
    std::string line = std::string(VerifyStateName(f.state)) + ": " + what;
    // For example: "changed: C:\A.INI [S] K: 2 (installed: 1)".
    if (f.state == VERIFY_CHANGED)
        line += ": " + f.found + " (installed: " +
                (f.expectedAbsent ? std::string("none") : f.expected) + ")";
    return line;
}
