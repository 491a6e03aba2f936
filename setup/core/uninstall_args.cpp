#include "setup/core/uninstall_args.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// The command line's arguments as the C runtime splits them: blanks outside quotes part
// them, quotes are taken off, 2n backslashes before a quote are n and the quote counts,
// 2n+1 are n and a quote that is a character of the argument.
std::vector<std::string> Arguments(const std::string& line)
{
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false, started = false;
    for (size_t p = 0; p < line.size(); p++) {
        const char c = line[p];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (started)
                args.push_back(arg);
            arg.clear();
            started = false;
            continue;
        }
        started = true;
        if (c == '\\') {
            size_t n = 0;
            while (p + n < line.size() && line[p + n] == '\\')
                n++;
            if (p + n < line.size() && line[p + n] == '"') {
                arg.append(n / 2, '\\');
                if (n % 2)
                    arg += '"';
                else
                    quoted = !quoted;
                p += n;
            } else {
                arg.append(n, '\\');
                p += n - 1;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else {
            arg += c;
        }
    }
    if (started)
        args.push_back(arg);
    return args;
}

// The value of "/name=VALUE" in either case, its own enclosing quotes taken off too; false
// when the argument is another.
bool SwitchValue(const std::string& arg, const char* name, std::string* value)
{
    const size_t n = std::strlen(name);
    if (arg.size() < n + 2 || arg[0] != '/' || arg[n + 1] != '=')
        return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower((unsigned char)arg[1 + i]) != name[i])
            return false;
    *value = arg.substr(n + 2);
    if (value->size() >= 2 && value->front() == '"' && value->back() == '"')
        *value = value->substr(1, value->size() - 2);
    return true;
}

// The switches that ask for a run on a record.
struct RunSwitch {
    const char* name;   // as SwitchValue takes it
    const char* shown;  // as a refusal names it
    bool verify, repair;
};
constexpr RunSwitch RUN_SWITCHES[] = {
    {"u", "/u=", false, false},
    {"verify", "/verify=", true, false},
    {"repair", "/repair=", false, true},
};

// The run switch that arg is, its value in value; nullptr for another argument.
const RunSwitch* RunSwitchOf(const std::string& arg, std::string* value)
{
    for (const RunSwitch& s : RUN_SWITCHES)
        if (SwitchValue(arg, s.name, value))
            return &s;
    return nullptr;
}

}  // namespace

bool CommandLineSwitch(const std::string& line, const char* name, std::string* value)
{
    for (const std::string& arg : Arguments(line))
        if (SwitchValue(arg, name, value))
            return true;
    return false;
}

bool ParseUninstallArgs(const std::string& line, UninstallArgs* args, std::string* error)
{
    *args = UninstallArgs();
    error->clear();
    const RunSwitch* asked = nullptr;  // the first run's switch
    for (const std::string& arg : Arguments(line)) {
        std::string value;
        const RunSwitch* run = RunSwitchOf(arg, &value);
        if (run && asked) {
            if (error->empty())
                *error = std::string(asked->shown) + " and " + run->shown +
                         " cannot be asked together";
        } else if (run) {
            asked = run;
            args->record = value;
            args->verify = run->verify;
            args->repair = run->repair;
            if (value.empty())
                *error = std::string(run->shown) + " names no record";
        } else if (SwitchValue(arg, "log", &value)) {
            args->log = value;
            if (value.empty())
                *error = "/log= names no file";
        } else if (arg == "/q" || arg == "/Q") {
            args->quiet = true;
        }
    }
    return asked && error->empty();
}
