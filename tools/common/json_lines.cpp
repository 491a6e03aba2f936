/*
 * Builds JSON records as text: each JsonLine collects "key": value pairs, and JsonEmit wraps them
 * in braces as one line on standard output through ToolWrite. JsonOutcome adds a result and, when
 * not ok, a nested error object from JsonError.
 */
#include "tools/common/json_lines.h"

#include <cerrno>
#include <cstdio>

#include "tools/common/messages.h"
#include "tools/common/name_escape.h"

namespace {

constexpr char REPLACEMENT[] = "\\ufffd";  // for bytes that are not UTF-8

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        size_t n = Utf8SequenceLength(p, left);
        if (n == 0) {
            out += REPLACEMENT;
            n = 1;
        } else if (*p == '"' || *p == '\\') {
            out += '\\';
            out += (char)*p;
        } else if (*p < 0x20 || *p == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", *p);
            out += escaped;
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
        }
        p += n;
        left -= n;
    }
    return out + "\"";
}

void Key(JsonLine* line, const char* key)
{
    // The separator goes before every key but the first, so fields never starts with a comma.
    line->fields += (line->fields.empty() ? "" : ", ") + Quoted(key) + ": ";
}

}  // namespace

void JsonText(JsonLine* line, const char* key, const std::string& text)
{
    Key(line, key);
    line->fields += Quoted(text);
}

void JsonNumber(JsonLine* line, const char* key, uint64_t number)
{
    Key(line, key);
    line->fields += std::to_string(number);
}

void JsonObject(JsonLine* line, const char* key, const JsonLine& inner)
{
    Key(line, key);
    line->fields += "{" + inner.fields + "}";
}

void JsonEmit(const JsonLine& line) { ToolWrite("{" + line.fields + "}\n"); }

void JsonSchemaLine()
{
    JsonLine line;
    JsonText(&line, "schema", TOOL_JSON_SCHEMA);
    JsonText(&line, "tool", g_tool.name);
    JsonText(&line, "version", TOOL_VERSION);
    JsonEmit(line);
}

JsonLine JsonError(const std::string& code, const std::string& message)
{
    JsonLine error;
    JsonText(&error, "code", code);
    JsonText(&error, "message", message);
    return error;
}

MemberOutcome Failed(const std::string& code, const std::string& message)
{
    return MemberOutcome{"failed", code, message};
}

void JsonOutcome(JsonLine* line, const MemberOutcome& outcome)
{
    JsonText(line, "result", outcome.result);
    // result is a const char*, so it is compared as a std::string to test its text rather than its
    // address.
    if (std::string(outcome.result) != "ok")
        JsonObject(line, "error", JsonError(outcome.code, outcome.message));
}

const char* ErrorCodeOf(int err) { return err == ENOSPC || err == EDQUOT ? "no-space" : "write"; }
