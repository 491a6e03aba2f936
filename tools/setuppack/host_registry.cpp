// Wine's registry files read and edited as text; see host_registry.h.
#include "tools/setuppack/host_registry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "port/cp1252.h"
#include "setup/core/formats/registry_data.h"
#include "tools/setuppack/host_install.h"

namespace {

struct Line {
    size_t start, end;  // end: after its line break
};

std::vector<Line> Lines(const std::string& text)
{
    std::vector<Line> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back({at, end});
        at = end;
    }
    return lines;
}

std::string Utf8Of(unsigned code)
{
    std::string out;
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xE0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
    return out;
}

// The escaped text from `at` up to the unescaped `stop`, unescaped into the Windows
// character set; `at` is left after `stop`. false when `stop` never comes.
bool Unescape(const std::string& s, size_t* at, char stop, std::string* out)
{
    std::string utf8;
    for (size_t i = *at; i < s.size(); i++) {
        char c = s[i];
        if (c == stop) {
            *at = i + 1;
            std::vector<char> buffer(utf8.size() + 1);  // never longer than its UTF-8
            if (!Cp1252FromUtf8(utf8.c_str(), buffer.data(), buffer.size(), 0))
                return false;
            *out = buffer.data();
            return true;
        }
        if (c != '\\' || i + 1 >= s.size()) {
            utf8 += c;
            continue;
        }
        c = s[++i];
        if (c == 'x') {
            unsigned code = 0;
            int digits = 0;
            while (digits < 4 && i + 1 < s.size() && std::isxdigit((unsigned char)s[i + 1])) {
                char digit[2] = {s[++i], 0};
                code = code * 16 + (unsigned)std::strtoul(digit, nullptr, 16);
                digits++;
            }
            utf8 += Utf8Of(code);
        } else {
            utf8 += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c == '0' ? '\0' : c;
        }
    }
    return false;
}

// The text escaped as Wine writes it, characters beyond ASCII as \x and their code.
std::string Escape(const std::string& ansi, const char* special)
{
    std::string utf8(ansi.size() * 3 + 1, '\0');
    Utf8FromCp1252(ansi.c_str(), &utf8[0], utf8.size(), 0);
    utf8.resize(std::char_traits<char>::length(utf8.c_str()));
    std::string out;
    for (size_t i = 0; i < utf8.size(); i++) {
        unsigned char c = (unsigned char)utf8[i];
        if (c >= 0x80) {
            unsigned code = c >= 0xE0 ? c & 0x0F : c & 0x1F;
            int more = c >= 0xE0 ? 2 : 1;
            for (int k = 0; k < more && i + 1 < utf8.size(); k++)
                code = (code << 6) | ((unsigned char)utf8[++i] & 0x3F);
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%04x", code);
            out += hex;
        } else if (c == '\\' || (c && std::strchr(special, (char)c))) {
            out += '\\';
            out += (char)c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += (char)c;
        }
    }
    return out;
}

// The key a header line names; false for other lines.
bool HeaderKey(const std::string& line, std::string* key)
{
    if (line.empty() || line[0] != '[')
        return false;
    size_t at = 1;
    return Unescape(line, &at, ']', key);
}

// A value line's name ("" for @) and the rest after "="; false for other lines.
bool ValueLine(const std::string& line, std::string* name, std::string* data)
{
    size_t at;
    if (line.compare(0, 2, "@=") == 0) {
        name->clear();
        at = 2;
    } else if (!line.empty() && line[0] == '"') {
        at = 1;
        if (!Unescape(line, &at, '"', name) || at >= line.size() || line[at] != '=')
            return false;
        at++;
    } else {
        return false;
    }
    *data = line.substr(at);
    while (!data->empty() && (data->back() == '\n' || data->back() == '\r'))
        data->pop_back();
    return true;
}

// The data of the value line n (its text after "=") goes on over the indented lines after it
// while it ends in "\" (Wine wraps long binary data so): those lines' texts appended without
// the break and the indent. How many lines after n it takes.
size_t Continued(const std::string& text, const std::vector<Line>& lines, size_t n, size_t end,
                 std::string* data)
{
    size_t more = 0;
    while (!data->empty() && data->back() == '\\' && n + more + 1 < end &&
           (text[lines[n + more + 1].start] == ' ' || text[lines[n + more + 1].start] == '\t')) {
        data->pop_back();
        const Line& next = lines[n + ++more];
        std::string part = text.substr(next.start, next.end - next.start);
        while (!part.empty() && (part.back() == '\n' || part.back() == '\r'))
            part.pop_back();
        *data += part.substr(std::min(part.size(), part.find_first_not_of(" \t")));
    }
    return more;
}

// A value's data as its type word and text (registry_data.h): a quoted string, a string of a
// type ("str(2):\"...\""), or the text after a type word ("dword:00000001"). A text ends at
// a NUL, as a quoted one.
bool DataValue(const std::string& data, std::string* value, std::string* type)
{
    std::string word;
    size_t at = 0;
    const size_t colon = data.find(':');
    if (!data.empty() && data[0] != '"' && colon != std::string::npos) {
        word = data.substr(0, colon);
        at = colon + 1;
    }
    if (type)
        *type = word;
    if (at < data.size() && data[at] == '"') {
        at++;
        return Unescape(data, &at, '"', value);
    }
    const size_t nul = data.find('\0', at);
    *value = data.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
    return true;
}

// A value's data as Wine writes it: a string quoted and escaped, typed data after its type
// word. Data that is not well formed is written as a string, so that no text of a record
// becomes lines of the file.
std::string DataText(const std::string& value, const std::string& type)
{
    const bool typed = !type.empty() && RegistryDataWellFormed(type, value);
    if (typed && type.compare(0, 4, "str(") != 0)
        return type + ":" + value;
    return (typed ? type + ":" : "") + "\"" + Escape(value, "\"") + "\"";
}

struct KeyBlock {
    size_t header, end;  // line indexes: the header and the next header (or the end)
};

bool FindBlock(const std::string& text, const std::vector<Line>& lines, const std::string& key,
               KeyBlock* block)
{
    const std::string wanted = FoldedText(key);
    for (size_t n = 0; n < lines.size(); n++) {
        std::string name;
        if (!HeaderKey(text.substr(lines[n].start, lines[n].end - lines[n].start), &name) ||
            FoldedText(name) != wanted)
            continue;
        block->header = n;
        block->end = n + 1;
        while (block->end < lines.size() && text[lines[block->end].start] != '[')
            block->end++;
        return true;
    }
    return false;
}

std::string LineText(const std::string& text, const Line& line)
{
    return text.substr(line.start, line.end - line.start);
}

}  // namespace

bool RegTextKeyThere(const std::string& text, const std::string& key)
{
    if (RegTextFindKey(text, key, nullptr, nullptr))
        return true;
    // Wine writes no block for a key that holds no value but keys below it.
    const std::string below = FoldedText(key) + "\\";
    for (const Line& l : Lines(text)) {
        std::string name;
        if (HeaderKey(LineText(text, l), &name) &&
            FoldedText(name).compare(0, below.size(), below) == 0)
            return true;
    }
    return false;
}

bool RegTextFindKey(const std::string& text, const std::string& key, size_t* start, size_t* end)
{
    std::vector<Line> lines = Lines(text);
    KeyBlock b;
    if (!FindBlock(text, lines, key, &b))
        return false;
    if (start)
        *start = lines[b.header].start;
    if (end)
        *end = b.end < lines.size() ? lines[b.end].start : text.size();
    return true;
}

bool RegTextValue(const std::string& text, const std::string& key, const std::string& name,
                  std::string* value, std::string* type)
{
    std::vector<Line> lines = Lines(text);
    KeyBlock b;
    if (!FindBlock(text, lines, key, &b))
        return false;
    for (size_t n = b.header + 1; n < b.end; n++) {
        std::string found, data;
        if (!ValueLine(LineText(text, lines[n]), &found, &data) ||
            FoldedText(found) != FoldedText(name))
            continue;
        Continued(text, lines, n, b.end, &data);
        return DataValue(data, value, type);
    }
    return false;
}

bool RegTextSetValue(std::string* text, const std::string& key, const std::string& name,
                     const std::string& value, bool removes, const std::string& type)
{
    std::vector<Line> lines = Lines(*text);
    KeyBlock b;
    if (!FindBlock(*text, lines, key, &b))
        return false;
    if (removes) {
        // Every line of the name, should a hand-edited file hold it twice; from the last.
        for (size_t n = b.end; n-- > b.header + 1;) {
            std::string found, data;
            if (ValueLine(LineText(*text, lines[n]), &found, &data) &&
                FoldedText(found) == FoldedText(name)) {
                const size_t last = n + Continued(*text, lines, n, b.end, &data);
                text->erase(lines[n].start, lines[last].end - lines[n].start);
            }
        }
        return true;
    }
    const std::string line = (name.empty() ? "@" : "\"" + Escape(name, "\"") + "\"") + "=" +
                             DataText(value, type) + "\n";
    size_t insertAt = b.end < lines.size() ? lines[b.end].start : text->size();
    // Before the blank line that ends the block.
    for (size_t n = b.end; n > b.header + 1; n--) {
        std::string previous = LineText(*text, lines[n - 1]);
        if (previous.find_first_not_of("\r\n") != std::string::npos)
            break;
        insertAt = lines[n - 1].start;
    }
    for (size_t n = b.header + 1; n < b.end; n++) {
        std::string found, data;
        if (!ValueLine(LineText(*text, lines[n]), &found, &data))
            continue;
        int order = FoldedText(found).compare(FoldedText(name));
        if (order == 0) {
            std::string kept = line;
            // An expandable string given back as a string of no known type stays one.
            if (type.empty() && data.compare(0, 7, "str(2):") == 0)
                kept.insert(kept.find('=') + 1, "str(2):");
            const size_t last = n + Continued(*text, lines, n, b.end, &data);
            text->replace(lines[n].start, lines[last].end - lines[n].start, kept);
            return true;
        }
        if (order > 0) {
            insertAt = lines[n].start;
            break;
        }
    }
    // At the end of a text whose last line has no line break: after one.
    const bool unended = insertAt == text->size() && !text->empty() && text->back() != '\n';
    text->insert(insertAt, (unended ? "\n" : "") + line);
    return true;
}

KeyRemoval RegTextRemoveKey(std::string* text, const std::string& key)
{
    std::vector<Line> lines = Lines(*text);
    KeyBlock b;
    if (!FindBlock(*text, lines, key, &b))
        return KEY_ABSENT;
    for (size_t n = b.header + 1; n < b.end; n++) {
        std::string found, data;
        if (ValueLine(LineText(*text, lines[n]), &found, &data))
            return KEY_NOT_EMPTY;
    }
    const std::string below = FoldedText(key) + "\\";
    for (const Line& l : lines) {
        std::string name;
        if (HeaderKey(LineText(*text, l), &name) &&
            FoldedText(name).compare(0, below.size(), below) == 0)
            return KEY_NOT_EMPTY;
    }
    // A block goes with the blank line that separates it from the next header; the last one
    // has none after it, so the blank line before it goes instead: the text ends as it did
    // before the key was added.
    size_t start = lines[b.header].start, end = text->size();
    if (b.end < lines.size())
        end = lines[b.end].start;
    else if (b.header > 0 && LineText(*text, lines[b.header - 1]).find_first_not_of("\r\n") ==
                                 std::string::npos)
        start = lines[b.header - 1].start;
    text->erase(start, end - start);
    return KEY_REMOVED;
}

// ---- the registration file of a plain folder tree ----

namespace {

struct Reg4Line {
    size_t start, end;  // end: after its line break
    bool header = false;
    std::string key;    // the header's key, or the key of the block the line is in
    bool value = false;
    std::string name, data;
};

std::vector<Reg4Line> Reg4Lines(const std::string& text)
{
    std::vector<Reg4Line> out;
    std::string key;
    for (const Line& l : Lines(text)) {
        Reg4Line r;
        r.start = l.start;
        r.end = l.end;
        std::string line = LineText(text, l);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            r.header = true;
            key = line.substr(1, line.size() - 2);
        } else if (line.compare(0, 2, "@=") == 0) {
            r.value = true;
            r.data = line.substr(2);
        } else if (!line.empty() && line[0] == '"') {
            size_t at = 1;
            std::string name;
            for (; at < line.size() && line[at] != '"'; at++) {
                if (line[at] == '\\' && at + 1 < line.size())
                    at++;
                name += line[at];
            }
            r.value = at + 1 < line.size() && line[at + 1] == '=';
            r.name = name;
            r.data = r.value ? line.substr(at + 2) : "";
        }
        r.key = key;
        out.push_back(r);
    }
    return out;
}

bool Reg4Same(const std::string& a, const std::string& b) { return FoldedText(a) == FoldedText(b); }

// A value's data as its type word and text (registry_data.h): a quoted string unescaped, the
// text after a type word ("dword:00000001"); false for "-" (removed).
bool Reg4Data(const std::string& data, std::string* value, std::string* type)
{
    if (data == "-")
        return false;
    const size_t colon = data.find(':');
    const bool typed = !data.empty() && data[0] != '"' && colon != std::string::npos;
    const std::string quoted = typed ? data.substr(colon + 1) : data;
    if (type)
        *type = typed ? data.substr(0, colon) : "";
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        *value = quoted;
        return true;
    }
    value->clear();
    for (size_t at = 1; at + 1 < quoted.size(); at++) {
        if (quoted[at] == '\\' && at + 2 < quoted.size())
            at++;
        *value += quoted[at];
    }
    return true;
}

// A value's data as a registration file writes it; data that is not well formed as a string.
std::string Reg4DataText(const std::string& value, const std::string& type)
{
    const bool typed = !type.empty() && RegistryDataWellFormed(type, value);
    if (typed && type.compare(0, 4, "str(") != 0)
        return type + ":" + value;
    return (typed ? type + ":" : "") + Reg4String(value);
}

// Takes out the lines [from, to) of the text.
void Reg4Erase(std::string* text, const std::vector<Reg4Line>& lines, size_t from, size_t to)
{
    const size_t end = to < lines.size() ? lines[to].start : text->size();
    text->erase(lines[from].start, end - lines[from].start);
}

// The blocks of the key that hold no value, taken out (header and the blank lines after it).
void Reg4PruneEmptyBlocks(std::string* text, const std::string& key)
{
    for (bool pruned = true; pruned;) {
        pruned = false;
        const std::vector<Reg4Line> lines = Reg4Lines(*text);
        for (size_t n = 0; n < lines.size() && !pruned; n++) {
            if (!lines[n].header || !Reg4Same(lines[n].key, key))
                continue;
            size_t end = n + 1;
            bool values = false;
            for (; end < lines.size() && !lines[end].header; end++)
                values |= lines[end].value;
            if (!values) {
                Reg4Erase(text, lines, n, end);
                pruned = true;
            }
        }
    }
}

}  // namespace

std::string Reg4String(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

bool Reg4Value(const std::string& text, const std::string& key, const std::string& name,
               std::string* value, std::string* type)
{
    bool found = false;
    for (const Reg4Line& l : Reg4Lines(text))
        if (l.value && Reg4Same(l.key, key) && Reg4Same(l.name, name))
            found = Reg4Data(l.data, value, type);
    return found;
}

bool Reg4KeyThere(const std::string& text, const std::string& key)
{
    const std::string below = FoldedText(key) + "\\";
    for (const Reg4Line& l : Reg4Lines(text))
        if (l.header && (Reg4Same(l.key, key) ||
                         FoldedText(l.key).compare(0, below.size(), below) == 0))
            return true;
    return false;
}

void Reg4SetValue(std::string* text, const std::string& key, const std::string& name,
                  const std::string& value, bool removes, const std::string& type)
{
    const std::vector<Reg4Line> lines = Reg4Lines(*text);
    for (size_t n = lines.size(); n-- > 0;) {
        const Reg4Line& l = lines[n];
        if (!l.value || !Reg4Same(l.key, key) || !Reg4Same(l.name, name))
            continue;
        Reg4Erase(text, lines, n, n + 1);
        if (!removes)
            break;
    }
    std::string now, nowType;
    if (!removes && !(Reg4Value(*text, key, name, &now, &nowType) && now == value &&
                      nowType == type)) {
        if (!text->empty() && text->back() != '\n')
            *text += "\r\n";
        *text += "[" + key + "]\r\n" + (name.empty() ? "@" : Reg4String(name)) + "=" +
                 Reg4DataText(value, type) + "\r\n\r\n";
    }
    Reg4PruneEmptyBlocks(text, key);
}

KeyRemoval Reg4RemoveKey(std::string* text, const std::string& key)
{
    const std::string below = FoldedText(key) + "\\";
    bool there = false;
    for (const Reg4Line& l : Reg4Lines(*text)) {
        const bool own = Reg4Same(l.key, key);
        if ((own && l.value) ||
            (l.header && FoldedText(l.key).compare(0, below.size(), below) == 0))
            return KEY_NOT_EMPTY;
        there |= own && l.header;
    }
    if (!there)
        return KEY_ABSENT;
    Reg4PruneEmptyBlocks(text, key);
    return KEY_REMOVED;
}

bool Reg4HasEntries(const std::string& text)
{
    for (const Reg4Line& l : Reg4Lines(text))
        if (l.header)
            return true;
    return false;
}
