// --json: one JSON object a line on standard output, UTF-8. The first line names the
// schema, the tool and its version; member and input records follow (README, "Output for
// programs"). Keys are fixed once published: new ones may be added, none renamed.
#pragma once

#include <cstdint>
#include <string>

constexpr char TOOL_JSON_SCHEMA[] = "quorvin-tools/1";

// One record, its fields in the order they are added.
struct JsonLine {
    std::string fields;
};
void JsonText(JsonLine* line, const char* key, const std::string& text);  // a string
void JsonNumber(JsonLine* line, const char* key, uint64_t number);
void JsonObject(JsonLine* line, const char* key, const JsonLine& inner);
// Writes the record as one line.
void JsonEmit(const JsonLine& line);
// {"schema": ..., "tool": ..., "version": ...}, the first line of every --json run.
void JsonSchemaLine();
// The error of a record that is not ok: {"code": "checksum", "message": "..."}.
JsonLine JsonError(const std::string& code, const std::string& message);

// What became of a member: ok (done), failed (an error), skipped (not tried, as after a
// stream that went out of step) or kept (an existing file kept under -n). Not ok, it
// carries a stable code and the message said on standard error.
struct MemberOutcome {
    const char* result = "ok";
    std::string code, message;
};
MemberOutcome Failed(const std::string& code, const std::string& message);
// "result", and "error" when not ok.
void JsonOutcome(JsonLine* line, const MemberOutcome& outcome);
// The stable code of a system error met while writing: no-space for a full disk or quota,
// write for the others.
const char* ErrorCodeOf(int err);
