// Log lines; see log_record.h.
#include "setup/core/log_record.h"

#include <cstdio>

namespace {

// The Windows character set's 0x80 to 0x9F; 0 for its five unused positions, which keep
// their own code point, as the system's conversion does.
const unsigned short kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Writes code points below 0x10000 as one to three UTF-8 bytes: 0xE9 becomes C3 A9, and 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string* out, unsigned code)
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

}  // namespace

void AppendJsonString(std::string* out, const char* ansi)
{
    *out += '"';
    for (const unsigned char* p = (const unsigned char*)ansi; *p; p++) {
        unsigned c = *p;
        if (c == '"' || c == '\\') {
            *out += '\\';
            *out += (char)c;
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '\r') {
            *out += "\\r";
        } else if (c == '\t') {
            *out += "\\t";
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            *out += escape;
        } else {
            // A zero entry leaves the byte as its own code point.
            unsigned code = c >= 0x80 && c < 0xA0 && kHighControls[c - 0x80] ? kHighControls[c - 0x80] : c;
            AppendUtf8(out, code);
        }
    }
    *out += '"';
}

LogRecord::LogRecord(const char* kind)
{
    // After construction the line holds "{" and the kind pair, so key() puts a comma before each
    // later pair.
    line = "{";
    text("kind", kind);
}

void LogRecord::key(const char* name)
{
    // Only "{" precedes the first key, which therefore gets no comma.
    if (line.size() > 1)
        line += ", ";
    AppendJsonString(&line, name);
    line += ": ";
}

LogRecord& LogRecord::text(const char* name, const char* ansi)
{
    key(name);
    // A null text is written as "".
    AppendJsonString(&line, ansi ? ansi : "");
    return *this;
}

LogRecord& LogRecord::number(const char* name, long long value)
{
    key(name);
    line += std::to_string(value);
    return *this;
}

LogRecord& LogRecord::flag(const char* name, bool value)
{
    key(name);
    line += value ? "true" : "false";
    return *this;
}

LogRecord& LogRecord::json(const char* name, const std::string& value)
{
    key(name);
    // The value is inserted unescaped, so it must already be valid JSON.
    line += value;
    return *this;
}

const std::string& LogRecord::end()
{
    // Appends the closing brace and the line break on every call, so end() belongs once per
    // record.
    line += "}\n";
    return line;
}
