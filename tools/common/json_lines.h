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
