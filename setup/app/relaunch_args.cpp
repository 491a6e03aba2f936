#include "setup/app/relaunch_args.h"

#include "setup/shell/setup_state.h"

#include "setup/core/formats/decimal.h"
#include "setup/core/record/uninstall_args.h"

#include <cstdlib>
#include <cstring>

// A 16-bit command line held 127 characters; today's temporary paths are longer, and a cut
// command line would send the copy back into the bootstrap.
constexpr int COMMAND_LINE_SIZE = 2048;

// The index-th token (from 0) of a "/"-separated copy of the command line, empty tokens
// skipped; NULL when there are fewer tokens.
static char* NthToken(char* copy, int index)
{
    char* token = strtok(copy, "/");
    for (int i = 0; token && i < index; i++)
        token = strtok(nullptr, "/");
    return token;
}

// The value of the index-th token when its key is `key` and its value is not empty.
static const char* ArgumentValue(const char* commandLine, char* copy, int index, const char* key)
{
    lstrcpynA(copy, commandLine, COMMAND_LINE_SIZE);
    char* token = NthToken(copy, index);
    if (!token)
        return nullptr;
    char* equals = strchr(token, '=');
    if (!equals)
        return nullptr;
    *equals = '\0';
    if (strcmp(token, key) != 0 || equals[1] == '\0')
        return nullptr;
    return equals + 1;
}

int ParseRelaunchArguments(const char* commandLine)
{
    static char copy[COMMAND_LINE_SIZE];
    const char* value = ArgumentValue(commandLine, copy, 0, "d");
    if (!value)
        return 0;
    lstrcpynA(Globals.SourceDirectory, value, sizeof Globals.SourceDirectory);
    for (size_t n = strlen(Globals.SourceDirectory); n > 0 && Globals.SourceDirectory[n - 1] == ' ';
         n--)
        Globals.SourceDirectory[n - 1] = '\0';
    if (!ArgumentValue(commandLine, copy, 1, "n") || !ArgumentValue(commandLine, copy, 2, "f"))
        return 0;
    if (!(value = ArgumentValue(commandLine, copy, 3, "l")))
        return 0;
    Globals.LanguageNumber = (int16_t)ReadDecimal(value);
    if (!(value = ArgumentValue(commandLine, copy, 4, "a")))
        return 0;
    Globals.AdminInstall = value[0] == 'Y';
    return 1;
}

int WantsAdminInstall(const char* commandLine)
{
    static char copy[COMMAND_LINE_SIZE];
    lstrcpynA(copy, commandLine, COMMAND_LINE_SIZE);
    const char* token = NthToken(copy, 0);
    return token && (token[0] == 'a' || token[0] == 'A');
}

// Whether the "/" at p starts the answer-file switch: at the start of a blank-separated
// token, so that a "/s=" inside another argument's value (a path) is not taken, and with its
// letter in either case, as /a's is.
static int IsAnswerSwitch(const char* commandLine, const char* p)
{
    return (p == commandLine || p[-1] == ' ' || p[-1] == '\t') && (p[1] == 's' || p[1] == 'S') &&
           p[2] == '=';
}

int AnswerFileArgument(const char* commandLine, char* out, int size)
{
    out[0] = '\0';
    const char* p = commandLine;
    while ((p = strchr(p, '/')) && !IsAnswerSwitch(commandLine, p))
        p++;
    if (!p)
        return 0;
    const char* value = p + 3;
    size_t n = strlen(value);
    while (n > 0 && value[n - 1] == ' ')
        n--;
    if (n >= 2 && value[0] == '"' && value[n - 1] == '"') {
        value++;
        n -= 2;
    }
    if (n == 0 || n >= (size_t)size)
        return 0;
    memcpy(out, value, n);
    out[n] = '\0';
    return 1;
}

int RecordFileArgument(const char* commandLine, char* out, int size)
{
    out[0] = '\0';
    std::string value;
    if (!CommandLineSwitch(commandLine, "r", &value) || value.empty() ||
        value.size() >= (size_t)size)
        return 0;
    memcpy(out, value.c_str(), value.size() + 1);
    return 1;
}
