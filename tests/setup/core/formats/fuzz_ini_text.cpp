// Fuzz target: any bytes as an INI file, then a random sequence of edits through the INI
// text editor's file-level operations (add, delete, repeatable line), on the in-memory file
// port. Now and then the disk is made nearly full for an edit, and the file can be padded
// to just below or above the 65,534-byte limit. After every edit:
// - the file still loads, and it never grows past the limit;
// - an edit that reports no change left the file byte for byte as it was, and one that
//   reports a change changed it;
// - every line that the edit did not address (a key line with the edit's key) is still
//   there, in order and byte for byte (a last line without a line break may gain one);
// - new lines are only the edit's own key line, a blank line or the new section header;
// - no temporary file and no open handle is left.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "port/file_port.h"
#include "port/file_port_memory.h"
#include "setup/core/formats/ini_text.h"
#include "tests/common/fuzz_input.h"

namespace {

const char kDirectory[] = "C:\\WINDOWS";
const char kPath[] = "C:\\WINDOWS\\WIN.INI";
constexpr int kMaxEdits = 12;

void Check(bool condition, const char* what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_ini_text: %s\n", what);
        abort();
    }
}

struct Line {
    std::string content;  // up to the CR
    std::string end;      // "\r\n", "\r" or "" for a last line without a break
};

// Lines as the editor splits them: up to a CR and the LF after it; an LF alone does not
// end a line.
std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t cr = text.find('\r', at);
        Line line;
        if (cr == std::string::npos) {
            line.content = text.substr(at);
            at = text.size();
        } else {
            line.content = text.substr(at, cr - at);
            at = cr + 1;
            line.end = "\r";
            if (at < text.size() && text[at] == '\n') {
                line.end += '\n';
                at++;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// The line as the editor classifies it: cut at a zero byte and at its buffer's size, and
// leading blanks (every byte up to 0x20 taken as signed) skipped.
std::string Significant(const std::string& content)
{
    std::string s = content.substr(0, strlen(content.c_str())).substr(0, INI_LINE_MAX);
    size_t i = 0;
    while (i < s.size() && (signed char)s[i] <= 0x20)
        i++;
    return s.substr(i);
}

bool IsHeader(const std::string& s)
{
    return !s.empty() && s[0] == '[' && s.find(']') != std::string::npos;
}

// A key line with this key, and with this value unless value is empty.
bool IsKeyLine(const std::string& content, const std::string& key, const std::string& value)
{
    std::string s = Significant(content);
    if (s.empty() || s[0] == ';' || IsHeader(s))
        return false;
    size_t eq = s.find('=');
    return eq != std::string::npos && s.compare(0, eq, key) == 0 && eq == key.size() &&
           (value.empty() || s.substr(eq + 1) == value);
}

std::string FileText()
{
    const std::vector<uint8_t>* f = MemPortFile(kPath);
    Check(f != nullptr, "the INI file is gone");
    return std::string(f->begin(), f->end());
}

// Names, keys and values that the file holds, so that edits often meet existing lines.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    for (const Line& line : SplitLines(text)) {
        std::string s = Significant(line.content);
        if (IsHeader(s)) {
            tokens.push_back(s.substr(1, s.find(']') - 1));
        } else if (size_t eq = s.find('='); eq != std::string::npos && s[0] != ';') {
            tokens.push_back(s.substr(0, eq));
            tokens.push_back(s.substr(eq + 1));
        }
        if (tokens.size() >= 128)
            break;
    }
    return tokens;
}

// A text for an operand: one of the file's own tokens, or bytes of the input.
std::string Operand(FuzzInput* in, const std::vector<std::string>& tokens)
{
    uint8_t b = in->Byte();
    if ((b & 0x80) && !tokens.empty())
        return tokens[(b & 0x7F) % tokens.size()];
    return in->Text(b & 0x7F);
}

// op: 0 add, 1 delete, 2 repeatable line. addressedValue: the value a removed line must
// have, or empty when any value counts.
void CheckEdit(const std::string& before, const std::string& after, int result, int op,
               const std::string& section, const std::string& key, const std::string& value,
               const std::string& addressedValue)
{
    Check(after.size() <= INI_TEXT_MAX || after == before, "the file grew past the limit");
    // A repeatable line is deleted and added on its own: the add may fail after the delete
    // took place, and a line that already stood first in its section comes back in place.
    if (result == 0 && op != 2)
        Check(after == before, "an edit that reported no change changed the file");
    if (result == 1 && op != 2)
        Check(after != before, "an edit that reported a change left the file as it was");

    std::vector<Line> old = SplitLines(before), now = SplitLines(after);
    size_t j = 0;
    std::map<std::string, int> kept, addressed;
    for (size_t i = 0; i < old.size(); i++) {
        if (op != 0 && IsKeyLine(old[i].content, key, addressedValue)) {
            addressed[old[i].content]++;
            continue;
        }
        // A name or value with a CR in it can write a line that looks like an old one, so a
        // line is matched with its line break (a last line may gain one); the first match
        // is the right one, as for any subsequence.
        bool last = i + 1 == old.size();
        while (j < now.size() &&
               (now[j].content != old[i].content || (now[j].end != old[i].end && !last)))
            j++;
        Check(j < now.size(), "a line that no edit addressed is gone or lost its line break");
        kept[old[i].content]++;
        j++;
    }
    // Whatever else is there is the edit's own line, a blank line or the new header (a CR
    // inside a name or value splits them into more lines).
    std::map<std::string, int> allowed = {{"", 1}};
    if (op != 1)
        for (const std::string& own : {key + "=" + value + "\r\n", "[" + section + "]\r\n"})
            for (const Line& line : SplitLines(own))
                allowed[line.content] = 1;
    for (const Line& line : now) {
        if (kept[line.content]-- > 0 || addressed[line.content]-- > 0)
            continue;
        Check(allowed.count(line.content) == 1, "a line appeared that no edit wrote");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    uint8_t control = in.Byte();
    size_t fileLength = (size_t)in.Byte() << 8 | in.Byte();
    std::string text = in.Text(fileLength > in.left ? in.left : fileLength);
    if (!text.empty() && (control & 1)) {
        // Padded by repeating itself to just below or above the limit.
        size_t target = INI_TEXT_MAX + 8 - (control >> 1) % 64;
        while (text.size() < target)
            text += text.substr(0, target - text.size());
    }

    MemPortReset();
    PortMakeDirectory(kDirectory);
    MemPortPutFile(kPath, text.data(), text.size());
    bool loads = text.size() <= INI_TEXT_MAX;
    if (IniText* t = IniTextLoad(kPath)) {
        Check(loads && t->length == text.size(), "a file loaded with another size");
        IniTextRelease(t);
    } else {
        Check(!loads, "a file within the limit does not load");
    }

    for (int n = 0; n < kMaxEdits && in.left > 0; n++) {
        std::string before = FileText();
        std::vector<std::string> tokens = Tokens(before);
        uint8_t op = in.Byte();
        unsigned flags = in.Byte();
        std::string section = Operand(&in, tokens);
        std::string key = Operand(&in, tokens);
        std::string value = Operand(&in, tokens);
        if (op & 0x80) {
            // A nearly full disk: the new text may not fit beside the old.
            uint64_t used = 0;
            for (auto& e : MemPortList())
                used += e.size;
            MemPortSetCapacity(used + (uint64_t)in.Byte() * 256);
        }
        int result;
        switch (op % 3) {
        case 0:
            result = IniAddEntry(kPath, section.c_str(), key.c_str(), value.c_str(), flags);
            break;
        case 1:
            result = IniDeleteEntries(kPath, section.c_str(), key.c_str(), value.c_str(), flags);
            break;
        default:
            result = IniAddMultiEntry(kPath, section.c_str(), key.c_str(), value.c_str());
            break;
        }
        MemPortSetCapacity(UINT64_MAX);
        Check(result == 0 || result == 1, "an edit returned neither 0 nor 1");
        std::string after = FileText();
        // A delete may ignore the value: then every line with the key counts as addressed.
        std::string addressedValue = op % 3 == 1 && (flags & INI_DELETE_ANY_VALUE) ? "" : value;
        CheckEdit(before, after, result, op % 3, section, key, value, addressedValue);
        Check(MemPortList().size() == 2, "a temporary file was left beside the INI file");
        Check(MemPortOpenHandles() == 0, "a handle was left open");
        if (before.size() <= INI_TEXT_MAX) {
            IniText* t = IniTextLoad(kPath);
            Check(t != nullptr, "the edited file does not load again");
            IniTextRelease(t);
        }
    }
    return 0;
}
