#include "setup/core/uninstall_args.h"

#include <cctype>
#include <cstring>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The switch "/name" at p, followed by "=" (value) or by a blank or the end (flag).
bool SwitchAt(const std::string& line, size_t p, const char* name, bool value)
{
    const size_t n = std::strlen(name);
    if (p + 1 + n > line.size() || line[p] != '/')
        return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)line[p + 1 + i]) != name[i])
            return false;
    const size_t after = p + 1 + n;
    return value ? after < line.size() && line[after] == '='
                 : after == line.size() || Blank(line[after]);
}

// The value starting at p: quoted up to its closing quote, else up to the next blank.
bool ValueAt(const std::string& line, size_t p, std::string* value, size_t* end)
{
    if (p < line.size() && line[p] == '"') {
        const size_t close = line.find('"', p + 1);
        if (close == std::string::npos)
            return false;
        *value = line.substr(p + 1, close - p - 1);
        *end = close + 1;
    } else {
        *end = p;
        while (*end < line.size() && !Blank(line[*end]))
            (*end)++;
        *value = line.substr(p, *end - p);
    }
    return !value->empty();
}

}  // namespace

bool ParseUninstallArgs(const std::string& line, UninstallArgs* args, std::string* error)
{
    *args = UninstallArgs();
    error->clear();
    bool asked = false;
    for (size_t p = 0; p < line.size();) {
        if (Blank(line[p])) {
            p++;
            continue;
        }
        size_t end = p;
        if (SwitchAt(line, p, "u", true) || SwitchAt(line, p, "log", true)) {
            const bool record = SwitchAt(line, p, "u", true);
            std::string* value = record ? &args->record : &args->log;
            if (!ValueAt(line, p + (record ? 3 : 5), value, &end)) {
                *error = record ? "/u= names no record" : "/log= names no file";
                return false;
            }
            asked |= record;
        } else {
            args->quiet |= SwitchAt(line, p, "q", false);
            while (end < line.size() && !Blank(line[end]))
                end++;
        }
        p = end;
    }
    return asked;
}
