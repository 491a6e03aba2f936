// The plan in JSON: the keys are fixed, so programs may read them; keys may be added.
#include "setup/core/plan/plan.h"

#include "port/cp1252.h"
#include "setup/core/resources/components.h"

#include <cinttypes>
#include <cstdio>

// The order of this table is the order of the "components" array in PlanToJson, which keeps each
// entry whose bit is set in plan.components; a component bit missing from the table is never
// written.
const PlanComponentName PlanComponentNames[7] = {
    {COMPONENT_VIEWER, "viewer"},       {COMPONENT_SAMPLE_ART, "sample-art"},
    {COMPONENT_README, "readme"},       {COMPONENT_HELP, "help"},
    {COMPONENT_TYX_FILES, "tyx-files"}, {COMPONENT_PRINT_DRIVER, "print-driver"},
    {COMPONENT_SEARCH, "search"},
};

// Gives each action's "kind" in the JSON; a value outside the enum falls past the switch and comes
// out as "unknown" rather than failing.
const char* PlanActionKindName(PlanActionKind kind)
{
    switch (kind) {
    case PLAN_FILE: return "file";
    case PLAN_DELETE: return "delete";
    case PLAN_INI: return "ini";
    case PLAN_REGISTRY: return "registry";
    case PLAN_ASSOCIATION: return "association";
    case PLAN_PROGMAN: return "progman";
    case PLAN_TYPE_MANAGER: return "type-manager";
    }
    return "unknown";
}

// Only the three known packings are named; any other code comes out as "other", so the JSON
// carries no raw packing numbers.
const char* PlanPackingName(uint16_t packing)
{
    switch (packing) {
    case PACKING_STORED: return "stored";
    case PACKING_TEXT: return "text";
    case PACKING_BINARY: return "binary";
    default: return "other";
    }
}

// Converts the code-page 1252 text to UTF-8 and then escapes it as a JSON string literal, quotes
// included; it serves for keys as well as values.
std::string PlanJsonString(const std::string& text)
{
    // Each byte of code page 1252 takes at most three bytes of UTF-8.
    std::string utf8(text.size() * 3 + 1, '\0');
    Utf8FromCp1252(text.c_str(), &utf8[0], utf8.size(), 0);
    // The converter leaves a terminated string in the larger buffer; keeping only the length up to
    // the first zero byte stops the padding from reaching the output.
    utf8.resize(std::char_traits<char>::length(utf8.c_str()));
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += (char)c;
            }
        }
    }
    return out + "\"";
}

namespace {

// Writes "key": value pairs of one object, commas in between.
struct JsonObject {
    std::string text = "{";
    // The value is appended as it stands, so the caller must pass valid JSON text: a quoted
    // string, a number, a literal, an array or an object.
    void Raw(const char* key, const std::string& value)
    {
        // The text starts as "{" alone, so a size above one means a pair is already written and a
        // comma must come first.
        if (text.size() > 1)
            text += ", ";
        text += PlanJsonString(key) + ": " + value;
    }
    void String(const char* key, const std::string& value) { Raw(key, PlanJsonString(value)); }
    void Number(const char* key, int64_t value)
    {
        char digits[32];
        // PRId64 prints the full 64-bit value; the longest, the most negative, takes 20
        // characters, well inside the 32 bytes.
        snprintf(digits, sizeof digits, "%" PRId64, value);
        Raw(key, digits);
    }
    void Bool(const char* key, bool value) { Raw(key, value ? "true" : "false"); }
    std::string End() { return text + "}"; }
};

std::string StringArray(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++)
        out += (i ? ", " : "") + PlanJsonString(items[i]);
    return out + "]";
}

}  // namespace

std::string PlanActionJson(const PlanAction& action)
{
    JsonObject o;
    o.Number("pass", action.pass);
    // An INI action's "section" is the INI file's section; its script section goes apart.
    const bool ini = action.kind == PLAN_INI || action.kind == PLAN_ASSOCIATION;
    // INI and association actions use "section" for the INI file's own section further down, so
    // their script section goes under "script_section" and the object holds no duplicate key.
    o.String(ini ? "script_section" : "section", action.section);
    o.String("kind", PlanActionKindName(action.kind));
    switch (action.kind) {
    case PLAN_FILE:
        o.String("member", action.member);
        o.String("target", action.target);
        o.Number("size", action.size);
        o.String("packing", PlanPackingName(action.packing));
        // An empty date is written as null rather than as an empty string.
        o.Raw("date", action.date.empty() ? "null" : PlanJsonString(action.date));
        o.Bool("personalized", action.personalized);
        o.Bool("language", action.language);
        o.Bool("replace_question", action.replaceQuestion);
        // The key appears only when set, so plans of file actions without the check keep exactly
        // the same keys.
        if (action.networkCheck)
            o.Bool("network_check", true);
        break;
    case PLAN_DELETE: o.String("pattern", action.pattern); break;
    case PLAN_INI:
    case PLAN_ASSOCIATION:
        o.String("file", action.file);
        o.String("section", action.iniSection);
        o.Raw("key", action.key.empty() ? "null" : PlanJsonString(action.key));
        // A deleting action writes null for its value whatever action.value holds; an empty key is
        // likewise null.
        o.Raw("value", action.deletes ? "null" : PlanJsonString(action.value));
        if (action.kind == PLAN_INI)
            o.String("mode", action.adds ? "add" : "set");
        break;
    case PLAN_REGISTRY: {
        o.String("file", action.file);
        o.Number("size", action.size);
        std::string entries = "[";
        for (size_t i = 0; i < action.entries.size(); i++) {
            JsonObject e;
            e.String("key", action.entries[i].key);
            e.String("value", action.entries[i].value);
            entries += (i ? ", " : "") + e.End();
        }
        o.Raw("entries", entries + "]");
        break;
    }
    case PLAN_PROGMAN:
        o.String("group", action.group);
        o.Raw("commands", StringArray(action.commands));
        break;
    case PLAN_TYPE_MANAGER:
        o.String("road", action.road);
        o.Raw("files", StringArray(action.files));
        o.Raw("settings", StringArray(action.settings));
        // Moves and folders are written only when the action has some; a move with no destination
        // writes "to" as null.
        if (!action.moves.empty()) {
            std::string moves = "[";
            for (size_t i = 0; i < action.moves.size(); i++) {
                JsonObject m;
                m.String("from", action.moves[i].from);
                m.Raw("to",
                      action.moves[i].to.empty() ? "null" : PlanJsonString(action.moves[i].to));
                m.Bool("keeps_date", action.moves[i].keepsDate);
                moves += (i ? ", " : "") + m.End();
            }
            o.Raw("moves", moves + "]");
        }
        if (!action.folders.empty())
            o.Raw("folders", StringArray(action.folders));
        break;
    }
    // Problem and stops are written only when present, so actions without them carry neither key.
    if (!action.problem.empty())
        o.String("problem", action.problem);
    if (action.stops)
        o.Bool("stops", true);
    return o.End();
}

// The top level is assembled by hand rather than through JsonObject so that its members and each
// action start on lines of their own; the product, language and personalization objects are built
// first.
std::string PlanToJson(const Plan& plan)
{
    JsonObject product;
    product.String("Product", plan.product);
    product.String("Market", plan.market);
    product.String("ViewerVersion", plan.viewerVersion);
    product.String("Version", plan.version);

    JsonObject language;
    language.Number("number", plan.language.number);
    language.String("name", plan.language.name);
    language.Raw("display",
                 plan.language.display.empty() ? "null" : PlanJsonString(plan.language.display));

    std::vector<std::string> components;
    for (const PlanComponentName& c : PlanComponentNames)
        if (plan.components & c.bit)
            components.push_back(c.name);

    JsonObject personalization;
    personalization.Raw("name", plan.name.empty() ? "null" : PlanJsonString(plan.name));
    personalization.Raw("organisation",
                        plan.organisation.empty() ? "null" : PlanJsonString(plan.organisation));

    std::string out = "{\"product\": " + product.End() + ",\n \"language\": " + language.End() +
                      ",\n \"destination\": " + PlanJsonString(plan.destination) +
                      ",\n \"components\": " + StringArray(components);
    char figures[128];
    // 128 bytes hold the fixed text, the longest 32-bit number and "false".
    snprintf(figures, sizeof figures, ",\n \"required_kb\": %" PRId32 ",\n \"space_short\": %s",
             plan.requiredKb, plan.spaceShort ? "true" : "false");
    out += figures;
    out += ",\n \"personalization\": " + personalization.End() + ",\n \"actions\": [";
    for (size_t i = 0; i < plan.actions.size(); i++)
        out += (i ? ",\n  " : "\n  ") + PlanActionJson(plan.actions[i]);
    // With no actions the array closes at once as "[]}"; otherwise the last action is followed by
    // a line break and " ]}". Either way the text ends in a newline.
    return out + (plan.actions.empty() ? "]}\n" : "\n ]}\n");
}
