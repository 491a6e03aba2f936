// The installation record: the recording executor, the record's lines and their reader.
#include "setup/core/record/install_record.h"
#include "setup/core/record/record_paths.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "port/cp1252.h"
#include "setup/core/formats/section_text.h"
#include "setup/core/plan/tyx_roads.h"

namespace {

// "F0000001.OLD" takes twelve characters and its terminator; %07d widens for larger counts, and 24
// bytes hold any int.
constexpr size_t COPY_NAME_SIZE = 24;

// The part before the last backslash: "C:\APP\X.EXE" gives "C:\APP", "C:\APP" gives "C:", and a
// name without a backslash gives "". Repeated calls climb a path one folder at a time.
std::string Folder(const std::string& path)
{
    size_t slash = path.rfind('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

// ---- writing ----

std::string Text(const std::string& text) { return PlanJsonString(text); }
std::string Flag(bool value) { return value ? "true" : "false"; }
std::string Number(int64_t value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%" PRId64, value);
    return digits;
}

// Whether a state carries a file's size, date, attributes and checksum: a file's when it
// exists, a Program Manager item's when its shortcut was read as a file (records written
// before items had checksums carry none).
bool HasFileFields(RecordItemKind kind, const RecordState& s)
{
    // ReadState makes the same choice from whether "checksum" is present, so writer and reader
    // agree on which states carry these fields.
    return s.exists && (kind == ITEM_FILE || kind == ITEM_DELETED ||
                        ((kind == ITEM_ITEM || kind == ITEM_STORE) && !s.file.checksum.empty()));
}

// "section" is written only in an INI item's state before, and a setting's value is null when it
// had none; ReadState expects exactly these fields.
std::string StateJson(RecordItemKind kind, const RecordState& s, bool before)
{
    std::string out = "{\"exists\": " + Flag(s.exists);
    if (HasFileFields(kind, s)) {
        out += ", \"size\": " + Number(s.file.size) +
               ", \"date\": " + (s.file.date.empty() ? "null" : Text(s.file.date)) +
               ", \"attributes\": " + Number(s.file.attributes) +
               ", \"checksum\": " + Text(s.file.checksum);
    }
    if (kind == ITEM_INI && before)
        out += ", \"section\": " + Flag(s.section);
    if (kind == ITEM_INI || kind == ITEM_REGISTRY)
        out += ", \"value\": " + (s.hasValue ? Text(s.value) : "null");
    if (kind == ITEM_REGISTRY && s.hasValue && !s.type.empty())
        out += ", \"type\": " + Text(s.type);
    return out + "}";
}

// Whether an intent line gives the item's state after: the value a setting is given.
bool IntendedAfter(RecordItemKind kind) { return kind == ITEM_INI || kind == ITEM_REGISTRY; }

// The fields written for each kind are the ones ReadItem demands for that kind, so the two must
// change together or earlier records stop reading.
std::string ItemJson(const RecordItem& item, bool intent)
{
    std::string out = "{\"item\": " + Text(RecordItemKindName(item.kind)) +
                      ", \"path\": " + Text(item.path);
    if (item.kind == ITEM_INI || item.kind == ITEM_LINE)
        out += ", \"section\": " + Text(item.section);
    if (item.kind == ITEM_INI || item.kind == ITEM_LINE || item.kind == ITEM_REGISTRY ||
        item.kind == ITEM_ITEM)
        out += ", \"key\": " + Text(item.key);
    if (item.kind == ITEM_LINE)
        out += ", \"value\": " + Text(item.value);
    if (item.kind == ITEM_FILE)
        out += ", \"copy\": " + (item.copy.empty() ? "null" : Text(item.copy));
    out += ", \"before\": " + StateJson(item.kind, item.before, true);
    // An intent line gives the state after only for settings, whose planned value is known in
    // advance; a deleted item never has one.
    if (item.kind != ITEM_DELETED && (!intent || IntendedAfter(item.kind)))
        out += ", \"after\": " + StateJson(item.kind, item.after, false);
    return out + "}";
}

// ---- reading: a strict parser of the JSON the record holds ----

struct JsonMember;

// A parsed value; only the field matching type is meaningful. Members keep their order and any
// duplicates.
struct Json {
    enum Type { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } type = NUL;
    bool flag = false;
    int64_t number = 0;
    std::string text;  // UTF-8 as written
    std::vector<Json> items;
    // A struct of its own rather than a pair: a pair may not hold the incomplete Json.
    std::vector<JsonMember> members;

    const Json* Get(const char* key) const;
};

struct JsonMember {
    std::string key;
    Json value;
};

// A linear search returning the first member with the key, or nullptr when absent, which callers
// take as a missing field.
const Json* Json::Get(const char* key) const
{
    for (const JsonMember& m : members)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

// Nesting deeper than this fails the line rather than recursing further.
constexpr int JSON_DEPTH_MAX = 16;

struct JsonParser {
    const std::string& s;
    size_t at = 0;

    // Only spaces and tabs are skipped: lines are split at their newlines before parsing.
    void Blanks()
    {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
            at++;
    }
    // Moves past the word only on a match; near the end compare sees fewer characters and the
    // match fails.
    bool Literal(const char* word)
    {
        size_t n = std::strlen(word);
        if (s.compare(at, n, word) != 0)
            return false;
        at += n;
        return true;
    }
    static void PutUtf8(unsigned code, std::string* out)
    {
        if (code < 0x80) {
            *out += (char)code;
        } else if (code < 0x800) {
            *out += (char)(0xC0 | (code >> 6));
            *out += (char)(0x80 | (code & 0x3F));
        } else {
            *out += (char)(0xE0 | (code >> 12));
            *out += (char)(0x80 | ((code >> 6) & 0x3F));
            *out += (char)(0x80 | (code & 0x3F));
        }
    }
    // Appends the decoded text to out without clearing it and leaves at past the closing quote; a
    // raw control character, an unknown escape or a missing closing quote fails.
    bool String(std::string* out)
    {
        if (at >= s.size() || s[at] != '"')
            return false;
        for (at++; at < s.size(); at++) {
            unsigned char c = (unsigned char)s[at];
            if (c == '"') {
                at++;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\') {
                *out += (char)c;
                continue;
            }
            if (++at >= s.size())
                return false;
            switch (s[at]) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'u': {
                unsigned code = 0;
                // The four hex digits are taken one at a time: "00e9" builds up to 0xE9.
                for (int i = 0; i < 4; i++) {
                    if (++at >= s.size() || !std::isxdigit((unsigned char)s[at]))
                        return false;
                    char digit[2] = {s[at], 0};
                    code = code * 16 + (unsigned)std::strtoul(digit, nullptr, 16);
                }
                PutUtf8(code, out);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    // Dispatches on the first non-blank character; depth counts the containers around the value.
    bool Value(Json* v, int depth)
    {
        Blanks();
        if (at >= s.size() || depth > JSON_DEPTH_MAX)
            return false;
        char c = s[at];
        if (c == '"') {
            v->type = Json::STRING;
            return String(&v->text);
        }
        if (c == '{' || c == '[') {
            bool object = c == '{';
            v->type = object ? Json::OBJECT : Json::ARRAY;
            at++;
            Blanks();
            // An empty container closes right after its opening bracket, before any element is
            // read.
            if (at < s.size() && s[at] == (object ? '}' : ']')) {
                at++;
                return true;
            }
            for (;;) {
                Json element;
                if (object) {
                    std::string key;
                    Blanks();
                    if (!String(&key))
                        return false;
                    Blanks();
                    // The post-increment consumes the colon, so the member's value is read from
                    // just after it.
                    if (at >= s.size() || s[at++] != ':' || !Value(&element, depth + 1))
                        return false;
                    v->members.push_back({key, std::move(element)});
                } else {
                    if (!Value(&element, depth + 1))
                        return false;
                    v->items.push_back(std::move(element));
                }
                Blanks();
                if (at >= s.size())
                    return false;
                char next = s[at++];
                if (next == (object ? '}' : ']'))
                    return true;
                if (next != ',')
                    return false;
            }
        }
        if (Literal("true") || Literal("false")) {
            v->type = Json::BOOL;
            // The literal has been consumed, so the last two bytes read "ue" for true and "se" for
            // false.
            v->flag = s[at - 1] == 'e' && s[at - 2] == 'u';
            return true;
        }
        // null leaves the type NUL it was initialised with.
        if (Literal("null"))
            return true;
        // Only an optional minus and digits are read; a lone "-" or no digit fails. In "1.5" the
        // number stops at the dot, which the enclosing container or the line check then rejects.
        size_t start = at;
        if (at < s.size() && s[at] == '-')
            at++;
        while (at < s.size() && std::isdigit((unsigned char)s[at]))
            at++;
        if (at == start || (at == start + 1 && s[start] == '-'))
            return false;
        v->type = Json::NUMBER;
        v->number = std::strtoll(s.substr(start, at - start).c_str(), nullptr, 10);
        return true;
    }
};

// The whole line must be a single object followed by nothing but blanks.
bool ParseJsonLine(const std::string& line, Json* out)
{
    JsonParser p{line};
    if (!p.Value(out, 0))
        return false;
    p.Blanks();
    return p.at == line.size() && out->type == Json::OBJECT;
}

// UTF-8 back to the Windows character set; false for a character it lacks.
bool Ansi(const Json* v, std::string* out)
{
    if (!v || v->type != Json::STRING)
        return false;
    // Code page 1252 takes one byte per character and UTF-8 at least one, so the UTF-8 length plus
    // a terminator holds the result.
    std::string buffer(v->text.size() + 1, '\0');
    if (!Cp1252FromUtf8(v->text.c_str(), &buffer[0], buffer.size(), 0))
        return false;
    *out = buffer.c_str();
    return true;
}

// A missing key fails; null succeeds with present false and an empty out; a string must convert.
bool TextOrNull(const Json* v, bool* present, std::string* out)
{
    if (!v)
        return false;
    *present = v->type != Json::NUL;
    out->clear();
    return !*present || Ansi(v, out);
}

bool Bool(const Json* v, bool* out)
{
    if (!v || v->type != Json::BOOL)
        return false;
    *out = v->flag;
    return true;
}

// The reverse of StateJson. For items and stores the file fields are read when "checksum" is
// present, as the writer wrote them only for a non-empty checksum.
bool ReadState(const Json* v, RecordItemKind kind, bool before, RecordState* s)
{
    if (!v || v->type != Json::OBJECT || !Bool(v->Get("exists"), &s->exists))
        return false;
    s->file.exists = s->exists;
    const bool fileFields = kind == ITEM_FILE || kind == ITEM_DELETED ||
                            ((kind == ITEM_ITEM || kind == ITEM_STORE) && v->Get("checksum"));
    if (fileFields && s->exists) {
        const Json *size = v->Get("size"), *attributes = v->Get("attributes");
        bool dated;
        if (!size || size->type != Json::NUMBER || !attributes ||
            attributes->type != Json::NUMBER || !TextOrNull(v->Get("date"), &dated, &s->file.date) ||
            !Ansi(v->Get("checksum"), &s->file.checksum))
            return false;
        s->file.size = size->number;
        s->file.attributes = (int)attributes->number;
    }
    if (kind == ITEM_INI && before && !Bool(v->Get("section"), &s->section))
        return false;
    if ((kind == ITEM_INI || kind == ITEM_REGISTRY) &&
        !TextOrNull(v->Get("value"), &s->hasValue, &s->value))
        return false;
    // A "type" field is accepted only on a registry state; on any other kind it fails the line.
    const Json* type = v->Get("type");  // only where a value is not a string
    return !type || (kind == ITEM_REGISTRY && Ansi(type, &s->type));
}

bool ReadItem(const Json& v, bool intent, RecordItem* item)
{
    std::string kind;
    if (v.type != Json::OBJECT || !Ansi(v.Get("item"), &kind))
        return false;
    bool known = false;
    // Each kind from ITEM_FILE to ITEM_STORE is tried by its name; a name matching none fails the
    // item.
    for (int k = ITEM_FILE; k <= ITEM_STORE; k++)
        if (kind == RecordItemKindName((RecordItemKind)k)) {
            item->kind = (RecordItemKind)k;
            known = true;
        }
    if (!known || !Ansi(v.Get("path"), &item->path))
        return false;
    const RecordItemKind k = item->kind;
    if ((k == ITEM_INI || k == ITEM_LINE) && !Ansi(v.Get("section"), &item->section))
        return false;
    if ((k == ITEM_INI || k == ITEM_LINE || k == ITEM_REGISTRY || k == ITEM_ITEM) &&
        !Ansi(v.Get("key"), &item->key))
        return false;
    if (k == ITEM_LINE && !Ansi(v.Get("value"), &item->value))
        return false;
    bool copied = false;
    if (k == ITEM_FILE && !TextOrNull(v.Get("copy"), &copied, &item->copy))
        return false;
    if (!ReadState(v.Get("before"), k, true, &item->before))
        return false;
    // What carries no state after: a deleted item, and on an intent line anything but a setting,
    // as ItemJson wrote it.
    if (k == ITEM_DELETED || (intent && !IntendedAfter(k)))
        return true;
    return ReadState(v.Get("after"), k, false, &item->after);
}

}  // namespace

// These names are written in each item and matched back by ReadItem, so renaming one leaves
// earlier records unreadable.
const char* RecordItemKindName(RecordItemKind kind)
{
    switch (kind) {
    case ITEM_FILE: return "file";
    case ITEM_FOLDER: return "folder";
    case ITEM_DELETED: return "deleted";
    case ITEM_INI: return "ini";
    case ITEM_LINE: return "line";
    case ITEM_KEY: return "key";
    case ITEM_REGISTRY: return "registry";
    case ITEM_GROUP: return "group";
    case ITEM_ITEM: return "item";
    case ITEM_STORE: return "store";
    }
    return "unknown";
}

// Traced: "TYX.INI [Settings] TmpCount=4" gives file "TYX.INI", section "Settings", key
// "TmpCount", value "4"; "TYX.INI [Fonts] Sigla deleted" gives key "Sigla" with deletes set.
// Without "=" and without the " deleted" ending the setting fails.
bool ParseTypeManagerSetting(const std::string& setting, std::string* file, std::string* section,
                             std::string* key, std::string* value, bool* deletes)
{
    // The first " [" and the first "] " after it delimit the section, so a file name holding " ["
    // would be cut there.
    size_t open = setting.find(" ["), close = setting.find("] ", open);
    if (open == std::string::npos || close == std::string::npos)
        return false;
    *file = setting.substr(0, open);
    *section = setting.substr(open + 2, close - open - 2);
    std::string rest = setting.substr(close + 2);
    const std::string deleted = " deleted";
    // The first "=" splits key and value, so a value may itself contain "=".
    size_t eq = rest.find('=');
    *deletes = eq == std::string::npos;
    if (*deletes) {
        if (rest.size() <= deleted.size() ||
            rest.compare(rest.size() - deleted.size(), deleted.size(), deleted) != 0)
            return false;
        *key = rest.substr(0, rest.size() - deleted.size());
        value->clear();
    } else {
        *key = rest.substr(0, eq);
        *value = rest.substr(eq + 1);
    }
    return true;
}

// Traced: [AddItem(C:\V.EXE,"Viewer, Big")] gives name "AddItem" and parameters "C:\V.EXE" and
// "Viewer, Big": quotes are dropped and a comma inside them kept. Without parentheses the
// bracketed text is the name and there are no parameters.
bool ProgmanCommandParts(const std::string& command, std::string* name,
                         std::vector<std::string>* parameters)
{
    parameters->clear();
    if (command.size() < 2 || command.front() != '[' || command.back() != ']')
        return false;
    size_t open = command.find('('), close = command.rfind(')');
    if (open == std::string::npos) {
        *name = command.substr(1, command.size() - 2);
        return true;
    }
    if (close == std::string::npos || close < open)
        return false;
    *name = command.substr(1, open - 1);
    std::string current;
    bool quoted = false;
    for (char c : command.substr(open + 1, close - open - 1)) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            parameters->push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parameters->push_back(current);
    // An unbalanced quote returns false, though the parameters are already filled.
    return !quoted;
}

std::string ProgmanItemTitle(const std::vector<std::string>& p)
{
    // A non-empty second parameter is the title; otherwise it is derived from the command line.
    if (p.size() > 1 && !p[1].empty())
        return p[1];
    std::string command = p.empty() ? "" : p[0];
    // Traced: "C:\APP\VIEW.EXE /S" is cut after ".EXE", then after the last backslash and before
    // the last dot, giving "VIEW". The search runs on the upper-case form while the title keeps
    // the command's case.
    size_t exe = UpperName(command).find(".EXE ");
    std::string program = exe == std::string::npos ? command : command.substr(0, exe + 4);
    size_t slash = program.rfind('\\');
    std::string title = program.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = title.rfind('.');
    return dot == std::string::npos ? title : title.substr(0, dot);
}

// The action's closing brace is dropped and the result and changes appended, so the record line is
// one JSON object ending in a newline; the result string alone decides whether it is an intent
// line.
std::string RecordLine(const std::string& actionJson, const char* result,
                       const std::vector<RecordItem>& items)
{
    std::string out = actionJson.substr(0, actionJson.size() - 1);
    out += ", \"result\": " + Text(result) + ", \"changes\": [";
    const bool intent = std::strcmp(result, RECORD_INTENDED) == 0;
    for (size_t i = 0; i < items.size(); i++)
        out += (i ? ", " : "") + ItemJson(items[i], intent);
    return out + "]}\n";
}

std::string RecordHeaderLine(const RecordRun& run, const std::string& product,
                             const std::string& version, int language,
                             const std::string& destination, const std::string& record,
                             const std::vector<RecordItem>& folders)
{
    // A header is a record line of kind "record" whose changes are the folders the record itself
    // creates; name and organisation are written only when non-empty.
    std::string header = "{\"kind\": \"record\", \"format\": " + Number(RECORD_FORMAT) +
                         ", \"run\": " + Text(run.kind) + ", \"by\": " + Text(run.by) +
                         ", \"temporaries\": " + Text(run.temporaries) +
                         ", \"product\": " + Text(product) + ", \"version\": " + Text(version) +
                         ", \"language\": " + Number(language) +
                         (run.name.empty() ? "" : ", \"name\": " + Text(run.name)) +
                         (run.organisation.empty() ? ""
                                                   : ", \"organisation\": " + Text(run.organisation)) +
                         ", \"destination\": " + Text(destination) +
                         ", \"record\": " + Text(record) + "}";
    return RecordLine(header, "done", folders);
}

// ---- the recording executor ----

void RecordingExecutor::Write(const std::string& line)
{
    // A failed append sets recordFailed_, after which CarryItems carries out no further action.
    if (!sink_->Append(line))
        recordFailed_ = true;
}

// A key for matching items across lines: paths, sections and keys compared without case, but a
// line item's section, key and value as they stand.
std::string RecordItemIdentity(const RecordItem& i)
{
    const std::string kind = RecordItemKindName(i.kind);
    switch (i.kind) {
    case ITEM_INI: return kind + "|" + UpperName(i.path) + "|" + UpperName(i.section) + "|" + UpperName(i.key);
    case ITEM_LINE:  // the editor finds the section byte for byte
        return kind + "|" + UpperName(i.path) + "|" + i.section + "|" + i.key + "=" + i.value;
    case ITEM_REGISTRY:
    case ITEM_ITEM: return kind + "|" + UpperName(i.path) + "|" + UpperName(i.key);
    default: return kind + "|" + UpperName(i.path);
    }
}

// Traced: "C:\APPS\\" is trimmed to "C:\APPS" and gains a backslash and RECORD_FILE_NAME; "C:\"
// keeps its backslash; "C:", "APPS" or a path without a drive letter give "", meaning no record.
std::string RecordPathFor(std::string destination)
{
    while (destination.size() > 3 && destination.back() == '\\')
        destination.pop_back();
    if (destination.size() < 3 || destination[1] != ':')
        return "";
    return destination + (destination.back() == '\\' ? "" : "\\") + RECORD_FILE_NAME;
}

// The folders missing above a path, the outermost first; the drive's own folder among them
// where the machine lacks it (a plain folder tree on the host gets it with its first file).
std::vector<std::string> RecordingExecutor::MissingFolders(const std::string& path)
{
    // Traced: for "C:\A\B\F.TXT" with only the drive present the result is "C:\A" then "C:\A\B";
    // the climb stops at the first folder that exists.
    std::vector<std::string> missing;
    std::string f = Folder(path);
    for (; f.size() > 3 && !state_->File(f).exists; f = Folder(f))
        missing.insert(missing.begin(), f);
    if (f.size() == 2 && f[1] == ':' && !state_->File(f + "\\").exists)
        missing.insert(missing.begin(), f + "\\");
    return missing;
}

bool RecordingExecutor::Begin(const Plan& plan)
{
    // A path set in continues appends to that record; otherwise it is placed in the plan's
    // destination.
    record_ = continues.empty() ? RecordPathFor(plan.destination) : continues;
    if (record_.empty()) {
        recordFailed_ = true;  // no full path: nowhere to keep a record
        return false;
    }
    destination_ = Folder(record_);
    // The folders the record is written into, made by the sink with its first line.
    std::vector<RecordItem> folders;
    // The trailing backslash makes Folder return the destination itself, so it too is checked and
    // recorded when missing.
    for (const std::string& f : MissingFolders(destination_ + "\\")) {
        RecordItem item;
        item.kind = ITEM_FOLDER;
        item.path = f;
        item.after.exists = true;
        folders.push_back(item);
    }
    run.name = plan.name;
    run.organisation = plan.organisation;
    Write(RecordHeaderLine(run, plan.product, plan.version, plan.language.number, destination_,
                           record_, folders));
    // False when the header could not be appended, so no action is carried out unrecorded.
    return !recordFailed_;
}

// What an action touches, its key fields filled in; the states come from Before and After.
void RecordingExecutor::Touch(const PlanAction& a, std::vector<RecordItem>* items)
{
    auto add = [&](RecordItemKind kind, const std::string& path, const std::string& section = "",
                   const std::string& key = "", const std::string& value = "") {
        RecordItem item;
        item.kind = kind;
        item.path = path;
        item.section = section;
        item.key = key;
        item.value = value;
        items->push_back(item);
    };
    // A folder missing above a path, once however many paths of the action it holds.
    auto folder = [&](const std::string& path) {
        for (const RecordItem& i : *items)
            if (i.kind == ITEM_FOLDER && i.path == path)
                return;
        add(ITEM_FOLDER, path);
    };
    // A file with the folders that are missing above it, the outermost first.
    auto file = [&](const std::string& path) {
        for (const std::string& f : MissingFolders(path))
            folder(f);
        add(ITEM_FILE, path);
    };
    // The store a registry value or group goes into, where the machine lacks it or keeps it
    // as a file that was there before (its state then recorded, so that the undo that gives
    // its text back gives its date back too).
    auto store = [&](MachineStore kind) {
        const std::string name = MachineStoreName(kind);
        for (const RecordItem& i : *items)
            if (i.kind == ITEM_STORE && i.path == name)
                return;
        // A store goes in when the machine lacks it, or has it as a file whose state must be
        // recorded.
        if (!state_->Store(kind) || state_->StoreFile(kind).exists)
            add(ITEM_STORE, name);
    };
    auto setting = [&](const std::string& iniFile, const std::string& section,
                       const std::string& key, const std::string& value, bool deletes) {
        file(iniFile);
        add(ITEM_INI, iniFile, section, key);
        // The item just added; its intended value is set now so that the intent line carries it.
        RecordItem& ini = items->back();
        ini.after.hasValue = !deletes;
        ini.after.value = deletes ? "" : value;
    };
    switch (a.kind) {
    case PLAN_FILE:
        // A network check touches nothing, so the record lists nothing for it.
        if (!a.networkCheck)
            file(a.target);
        break;
    case PLAN_DELETE: {
        // A pattern without a folder touches nothing; otherwise every file in the folder that
        // matches the pattern now is listed.
        std::string folder = Folder(a.pattern);
        if (folder.empty())
            break;
        std::string pattern = a.pattern.substr(folder.size() + 1);
        for (const std::string& name : state_->Folder(folder))
            if (NameMatchesPattern(name.c_str(), pattern.c_str()))
                add(ITEM_DELETED, folder + "\\" + name);
        break;
    }
    case PLAN_INI:
    case PLAN_ASSOCIATION:
        // An added line is recorded as the line itself, a setting as its key and value.
        if (a.adds) {
            file(a.file);
            add(ITEM_LINE, a.file, a.iniSection, a.key, a.value);
        } else {
            setting(a.file, a.iniSection, a.key, a.value, a.deletes);
        }
        break;
    case PLAN_REGISTRY: {
        file(a.file);
        // A plan made before the registration file was delivered (setup's own) names no
        // entries: they are read from the file now, as the merge is about to read it.
        std::vector<PlanRegistryEntry> entries = a.entries;
        std::string text;
        if (entries.empty() && state_->ReadText(a.file, &text))
            entries = PlanRegistryEntries(text);
        for (const PlanRegistryEntry& e : entries) {
            store(STORE_REGISTRY);
            // The keys missing above the value, the outermost first.
            std::vector<std::string> missing;
            // Traced: "A\B\C" checks "A\B\C" and then "A\B"; a name without a backslash ends the
            // climb, so the top key is never listed. The climb stops at a key already listed or
            // existing.
            for (std::string k = e.key; k.find('\\') != std::string::npos; k = Folder(k)) {
                bool listed = false;
                for (const RecordItem& i : *items)
                    listed |= i.kind == ITEM_KEY && UpperName(i.path) == UpperName(k);
                if (listed || state_->RegistryKey(k))
                    break;
                missing.insert(missing.begin(), k);
            }
            for (const std::string& k : missing)
                add(ITEM_KEY, k);
            add(ITEM_REGISTRY, e.key);
            items->back().after.hasValue = true;
            items->back().after.value = e.value;
        }
        break;
    }
    case PLAN_PROGMAN: {
        std::string group;
        // The group of the last CREATEGROUP receives the items after it; an ADDITEM before any
        // group, and a command that does not parse, are skipped.
        for (const std::string& command : a.commands) {
            std::string name;
            std::vector<std::string> parameters;
            if (!ProgmanCommandParts(command, &name, &parameters))
                continue;
            name = UpperName(name);
            if (name == "CREATEGROUP" && !parameters.empty()) {
                store(STORE_MENU);
                group = parameters[0];
                add(ITEM_GROUP, group);
            } else if (name == "ADDITEM" && !group.empty()) {
                add(ITEM_ITEM, group, "", ProgmanItemTitle(parameters));
            }
        }
        break;
    }
    case PLAN_TYPE_MANAGER: {
        // A plan made without the template's text (setup's own) names none of its settings:
        // they are read from the delivered template now, as the merge is about to read it.
        std::vector<std::string> settings = a.settings;
        std::string text;
        // Only the merge step reads the template, and only when the plan listed no settings and
        // the template is the first move's source.
        if (a.tyxStep == TYX_STEP_MERGE_TEMPLATE && settings.empty() && !a.moves.empty() &&
            state_->ReadText(a.moves[0].from, &text))
            settings = TyxTemplateSettings(text, a.file, a.fullRoad);
        for (const std::string& s : settings) {
            std::string iniFile, section, key, value;
            bool deletes;
            if (ParseTypeManagerSetting(s, &iniFile, &section, &key, &value, &deletes))
                setting(iniFile, section, key, value, deletes);
        }
        for (const std::string& made : a.folders)
            for (const std::string& f : MissingFolders(made + "\\"))
                folder(f);
        for (const PlanMove& m : a.moves) {
            file(m.from);
            if (!m.to.empty())
                file(m.to);
        }
        // The folders the files are moved out of: the fonts' step removes one it empties.
        for (const PlanMove& m : a.moves) {
            const std::string from = Folder(m.from);
            bool listed = false;
            for (const RecordItem& i : *items)
                listed |= i.kind == ITEM_FOLDER && UpperName(i.path) == UpperName(from);
            // A folder already listed, an empty one and the destination itself are not added.
            if (!listed && !from.empty() && UpperName(from) != UpperName(destination_))
                add(ITEM_FOLDER, from);
        }
        break;
    }
    }
}

void RecordingExecutor::Before(RecordItem* item)
{
    RecordState& s = item->before;
    switch (item->kind) {
    case ITEM_FILE:
    case ITEM_DELETED:
    case ITEM_FOLDER:
        s.file = state_->File(item->path);
        s.exists = s.file.exists;
        // Folders get no copy. A file is kept only the first time a run touches it, compared in
        // upper case, and only when it exists.
        if (item->kind == ITEM_FILE && !s.file.folder) {
            // The old file is kept the first time the run is about to change it.
            const std::string upper = UpperName(item->path);
            for (const std::string& done : seen_)
                if (done == upper)
                    return;
            seen_.push_back(upper);
            if (!s.exists)
                return;  // made by this run: nothing to keep, now or later
            // A name no copy has yet: a record continued by a later installation keeps the
            // copies of the earlier one. The copy is made once the intent names it.
            std::string copy;
            // copies_ keeps counting over the executor's life and a name already on disk is
            // skipped: with F0000001.OLD present, F0000002.OLD is named.
            do {
                char name[COPY_NAME_SIZE];
                std::snprintf(name, sizeof name, "F%07d.OLD", ++copies_);
                copy = destination_ + "\\" + RECORD_COPY_FOLDER + "\\" + name;
            } while (state_->File(copy).exists);
            item->copy = copy;
        }
        break;
    case ITEM_INI:
        s.exists = state_->File(item->path).exists;
        s.section = state_->IniSection(item->path, item->section);
        s.hasValue = state_->IniValue(item->path, item->section, item->key, &s.value);
        break;
    case ITEM_LINE: {
        std::string text;
        s.exists = state_->ReadText(item->path, &text) &&
                   IniTextHasLine(text, item->section, item->key, item->value);
        break;
    }
    case ITEM_KEY: s.exists = state_->RegistryKey(item->path); break;
    case ITEM_REGISTRY:
        s.exists = state_->RegistryKey(item->path);
        s.hasValue = state_->RegistryValue(item->path, item->key, &s.value, &s.type);
        break;
    case ITEM_GROUP: s.exists = state_->ProgmanGroup(item->path); break;
    case ITEM_ITEM: s.exists = state_->ProgmanItem(item->path, item->key).exists; break;
    case ITEM_STORE: {
        MachineStore store;
        // The store's file state is read only where the name maps to a store.
        s.exists = Stored(item->path);
        if (s.exists && MachineStoreNamed(item->path, &store))
            s.file = state_->StoreFile(store);
        break;
    }
    }
}

bool RecordingExecutor::Stored(const std::string& name)
{
    MachineStore store;
    return MachineStoreNamed(name, &store) && state_->Store(store);
}

// The state after the action. INI settings and registry values are what the action wrote
// when it was done (an executor may pass them on to the registry only at the end of the
// run); otherwise the state is read again.
void RecordingExecutor::After(bool done, RecordItem* item)
{
    RecordState& s = item->after;
    switch (item->kind) {
    case ITEM_FILE:
    case ITEM_FOLDER:
        s.file = state_->File(item->path);
        s.exists = s.file.exists;
        break;
    case ITEM_DELETED: break;
    case ITEM_INI:
        // A done setting keeps the intended value; only a failed one is read back from the
        // machine.
        if (!done)
            s.hasValue = state_->IniValue(item->path, item->section, item->key, &s.value);
        s.exists = true;
        break;
    case ITEM_LINE: {
        std::string text;
        s.exists = state_->ReadText(item->path, &text) &&
                   IniTextHasLine(text, item->section, item->key, item->value);
        break;
    }
    // A key the done action wrote counts as existing even before it reaches the registry.
    case ITEM_KEY: s.exists = done || state_->RegistryKey(item->path); break;
    case ITEM_REGISTRY:
        if (!done)
            s.hasValue = state_->RegistryValue(item->path, item->key, &s.value, &s.type);
        s.exists = done || state_->RegistryKey(item->path);
        break;
    case ITEM_GROUP: s.exists = state_->ProgmanGroup(item->path); break;
    case ITEM_ITEM:
        s.file = state_->ProgmanItem(item->path, item->key);
        s.exists = s.file.exists;
        break;
    // A registration file is written at the end of the run, as the registry values are.
    case ITEM_STORE: s.exists = done || Stored(item->path); break;
    }
}

// The copies the intent named, made before the action; false when one cannot be made (the
// file is then not replaced).
bool RecordingExecutor::KeepCopies(std::vector<RecordItem>* items)
{
    // The first copy that fails stops the loop and records in untried_ why the file was left.
    for (const RecordItem& item : *items)
        if (!item.copy.empty() && !state_->KeepCopy(item.path, item.copy)) {
            untried_ = item.path + ": its copy as it was cannot be kept (not a regular file, or "
                                   "not readable), so it is left as it is";
            return false;
        }
    return true;
}

// Intent, copies, the action, confirmation. An action whose intent cannot be written is not
// carried out; one whose copies cannot be made is confirmed as failed, untried.
bool RecordingExecutor::CarryItems(const std::string& actionJson, std::vector<RecordItem>* items,
                                   const std::function<bool()>& act, const PlanAction* a)
{
    // Order matters: states before, intent line, copies, the action, then the confirmation. A
    // write failure before the action returns without it.
    untried_.clear();
    if (recordFailed_)
        return false;
    for (RecordItem& item : *items)
        Before(&item);
    Write(RecordLine(actionJson, RECORD_INTENDED, *items));
    if (recordFailed_)
        return false;
    // When a copy fails, the short-circuit means act is never called and the action counts as
    // failed.
    const bool done = KeepCopies(items) && act();
    // The values the merge wrote are those of the file it patched.
    std::vector<PlanRegistryEntry> patched;
    std::string text;
    // After a registry merge the file is read again so that each value recorded is the one the
    // merge patched.
    if (a && a->kind == PLAN_REGISTRY && state_->ReadText(a->file, &text))
        patched = PlanRegistryEntries(text);
    std::vector<RecordItem> kept;
    for (RecordItem& item : *items) {
        if (item.kind == ITEM_REGISTRY)
            for (const PlanRegistryEntry& e : patched)
                if (UpperName(e.key) == UpperName(item.path))
                    item.after.value = e.value;
        // The type manager's library writes its settings at once, and may keep a value the
        // machine had: they are read back.
        After(done && !(a && a->kind == PLAN_TYPE_MANAGER), &item);
        // A file that a deletion pattern matched and left is not part of the record.
        if (!(item.kind == ITEM_DELETED && state_->File(item.path).exists))
            kept.push_back(item);
    }
    // The confirmation follows its intent line, listing the items with their states after and
    // whether the action was done.
    Write(RecordLine("{\"kind\": \"confirm\"}", done ? "done" : "failed", kept));
    return done;
}

bool RecordingExecutor::Carry(const PlanAction& a, bool (PlanExecutor::*call)(const PlanAction&))
{
    std::vector<RecordItem> items;
    Touch(a, &items);
    // The call goes through the member pointer to the inner executor, which does the real work.
    return CarryItems(PlanActionJson(a), &items, [&] { return (inner_->*call)(a); }, &a);
}

bool RecordingExecutor::CarryWrite(const std::string& kind, const std::string& path,
                                   const std::function<bool()>& write)
{
    std::vector<RecordItem> items;
    // Missing folders are listed before the file so that an undo can remove them after it.
    for (const std::string& f : MissingFolders(path)) {
        RecordItem folder;
        folder.kind = ITEM_FOLDER;
        folder.path = f;
        items.push_back(folder);
    }
    RecordItem file;
    file.path = path;
    items.push_back(file);
    return CarryItems("{\"kind\": " + Text(kind) + ", \"file\": " + Text(path) + "}", &items,
                      write, nullptr);
}

namespace {

// A header line's fields into the record (the first) or a new run (every one).
bool ReadHeader(const Json& v, size_t offset, const std::string& line, InstallRecord* record)
{
    const Json* format = v.Get("format");
    // Both the current and the first format are accepted; any other fails the line.
    if (!format || format->type != Json::NUMBER ||
        (format->number != RECORD_FORMAT && format->number != RECORD_FORMAT_FIRST))
        return false;
    RecordRun run;
    run.offset = offset;
    run.header = line;
    const bool first = record->runs.empty();
    // A current-format header needs its run kind, its author and its temporaries, and the kind
    // must be one of the three known runs.
    if (format->number == RECORD_FORMAT &&
        (!Ansi(v.Get("run"), &run.kind) || !Ansi(v.Get("by"), &run.by) ||
         !Ansi(v.Get("temporaries"), &run.temporaries) ||
         (run.kind != RECORD_RUN_INSTALLATION && run.kind != RECORD_RUN_UNINSTALL &&
          run.kind != RECORD_RUN_REPAIR)))
        return false;
    // A record of format 1 holds one run; a later run's header is of the new format.
    if (!first && format->number != RECORD_FORMAT)
        return false;
    run.format = (int)format->number;
    std::string destination, path;
    if (!Ansi(v.Get("destination"), &destination) || !Ansi(v.Get("record"), &path))
        return false;
    // The first header fills the record's own fields; later headers only add a run.
    if (first) {
        record->format = (int)format->number;
        record->destination = destination;
        record->path = path;
        const Json* language = v.Get("language");  // records of earlier runs have none
        if (language && language->type == Json::NUMBER)
            record->language = (int)language->number;
        // These fields are optional: a failed read leaves the field as it was.
        Ansi(v.Get("product"), &record->product);
        Ansi(v.Get("version"), &record->version);
        Ansi(v.Get("name"), &record->name);  // written since repairs personalize
        Ansi(v.Get("organisation"), &record->organisation);
    }
    record->runs.push_back(run);
    return true;
}

// One line after the first: a header, an action (format 1: done; format 2: its intent) or
// the confirmation of the intent before it.
bool ReadLine(const Json& v, size_t offset, const std::string& line, InstallRecord* record)
{
    RecordAction action;
    const Json* changes = v.Get("changes");
    if (!Ansi(v.Get("kind"), &action.kind) || !Ansi(v.Get("result"), &action.result) ||
        !changes || changes->type != Json::ARRAY)
        return false;
    // A record line's result decides whether it is an intent line.
    const bool intent = action.result == RECORD_INTENDED;
    // A reduced record's lines ("kept") stand alone, as do headers and confirmations.
    const bool alone = action.kind == "record" || action.kind == "confirm" || action.kind == "kept";
    const int format = record->runs.empty() ? RECORD_FORMAT : record->runs.back().format;
    // Traced: in a current-format run an action line must be an intent and a header, confirmation
    // or kept line must not; in a first-format run no line may be an intent.
    if (intent != (format == RECORD_FORMAT && !alone))
        return false;
    for (const Json& c : changes->items) {
        RecordItem item;
        if (!ReadItem(c, intent, &item))
            return false;
        action.items.push_back(item);
    }
    if (action.kind == "record") {
        if (!ReadHeader(v, offset, line, record))
            return false;
    } else if (action.kind == "confirm") {
        // A confirmation needs an unconfirmed action before it and a result of done or failed; it
        // replaces that action's items with their states after.
        if (record->actions.empty() || record->actions.back().confirmed ||
            (action.result != "done" && action.result != "failed"))
            return false;
        RecordAction& confirmed = record->actions.back();
        confirmed.items = action.items;
        confirmed.result = action.result;
        confirmed.confirmed = true;
        return true;
    }
    action.confirmed = !intent;
    // Every action belongs to the latest run header read before it.
    action.run = record->runs.size() - 1;
    record->actions.push_back(action);
    return true;
}

}  // namespace

bool ReadInstallRecord(const std::string& text, InstallRecord* record, std::string* error)
{
    *record = InstallRecord();
    size_t number = 0;
    // A leading byte-order mark is skipped.
    const std::string mark = "\xEF\xBB\xBF";  // an editor's byte-order mark
    for (size_t at = text.compare(0, mark.size(), mark) == 0 ? mark.size() : 0;
         at < text.size();) {
        // start is the line's byte offset, kept with each run header.
        const size_t start = at, end = text.find('\n', at);
        const bool whole = end != std::string::npos;
        std::string line = text.substr(at, whole ? end - at : std::string::npos);
        at = whole ? end + 1 : text.size();
        number++;
        // Lines ending in CR LF are accepted, and blank lines are skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        Json v;
        std::string kind;
        bool ok = ParseJsonLine(line, &v);
        // The first line read must be a header; anything else is not a record.
        if (ok && record->runs.empty())
            ok = Ansi(v.Get("kind"), &kind) && kind == "record";
        ok = ok && ReadLine(v, start, line, record);
        if (!ok) {
            // A kill can leave the last line without its end; it carries nothing done.
            if (!whole && number > 1)
                break;
            *error = number == 1 ? "it is not an installation record"
                                 : "line " + std::to_string(number) + " is not a record line";
            return false;
        }
    }
    if (record->runs.empty()) {
        *error = "it is not an installation record";
        return false;
    }
    record->text = text;
    return true;
}
