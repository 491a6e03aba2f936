// uidriver COMMAND [options] [arguments]: one action on the windows of the Wine session it
// runs in. Exit 0 on success, 1 on failure or timeout (with a message on stderr), 2 on a
// usage error.
#include "tests/uidriver/driver/uidriver.h"

#include <shellapi.h>

namespace {

// "sel" stands for the window selection: --hwnd --class --caption --caption-has --hidden
// --timeout. A command lists the options it accepts, those it needs ("sel" there: at
// least one selector), and a pair of which exactly one must be given.
struct Command {
    // Compared with argv[1] to pick the command.
    const wchar_t* name;
    int (*run)(const Options&);
    // Space-separated option names without dashes, checked by Listed; the word "sel" stands for
    // the four selectors plus hidden and timeout.
    const wchar_t* accepts;
    // Space-separated words that Given must confirm after parsing; only words Given knows (sel,
    // id, text, index, item, class) can be required, any other would always fail.
    const wchar_t* needs;
    // Either empty or two words, of which Run demands exactly one be given, e.g. "index item" for
    // select.
    const wchar_t* oneOf;
    // Bounds on the count of positional arguments, those not starting with "--"; screenshot's 1,1
    // means exactly its file name.
    int minArgs, maxArgs;
    const wchar_t* usage;
};

// Run searches this by name, and Usage prints every usage string in this order.
const Command kCommands[] = {
    {L"list", CmdList, L"sel", L"", L"", 0, 0,
     L"list [SEL]                      top-level windows, one per line"},
    {L"find", CmdFind, L"sel", L"sel", L"", 0, 0,
     L"find SEL                        hwnd of the first match now, or fail"},
    {L"wait", CmdWait, L"sel", L"sel", L"", 0, 0,
     L"wait SEL                        wait for a match, print its hwnd"},
    {L"wait-gone", CmdWaitGone, L"sel", L"sel", L"", 0, 0,
     L"wait-gone SEL                   wait until nothing matches"},
    {L"children", CmdChildren, L"sel", L"sel", L"", 0, 0,
     L"children SEL                    every control: id hwnd class style rect text"},
    {L"texts", CmdTexts, L"sel", L"sel", L"", 0, 0,
     L"texts SEL                       ID<TAB>TEXT for every control"},
    {L"get-text", CmdGetText, L"sel id", L"sel id", L"", 0, 0,
     L"get-text SEL --id ID            a control's text, exactly"},
    {L"items", CmdItems, L"sel id", L"sel id", L"", 0, 0,
     L"items SEL --id ID               list or combo box items, one per line"},
    {L"selected", CmdSelected, L"sel id", L"sel id", L"", 0, 0,
     L"selected SEL --id ID            INDEX<TAB>TEXT of each selected item"},
    {L"checked", CmdChecked, L"sel id", L"sel id", L"", 0, 0,
     L"checked SEL --id ID             0, 1 or 2 (indeterminate)"},
    {L"set-text", CmdSetText, L"sel id text", L"sel id text", L"", 0, 0,
     L"set-text SEL --id ID --text T   type into an edit"},
    {L"select", CmdSelect, L"sel id index item", L"sel id", L"index item", 0, 0,
     L"select SEL --id ID (--index N | --item T)"},
    {L"check", CmdCheck, L"sel id state", L"sel id", L"", 0, 0,
     L"check SEL --id ID [--state 0|1|2]"},
    {L"uncheck", CmdUncheck, L"sel id", L"sel id", L"", 0, 0, L"uncheck SEL --id ID"},
    {L"click", CmdClick, L"sel id text", L"sel", L"id text", 0, 0,
     L"click SEL (--id ID | --text T)  press a button"},
    {L"msgbox", CmdMsgbox, L"sel button", L"", L"", 0, 0,
     L"msgbox [SEL] [--button B]       caption, text; B: ok cancel yes no ... or an id"},
    {L"activate", CmdActivate, L"sel", L"sel", L"", 0, 0,
     L"activate SEL                    make it the foreground window"},
    {L"foreground", CmdForeground, L"", L"", L"", 0, 0,
     L"foreground                      the foreground window, as list prints it"},
    {L"close", CmdClose, L"sel", L"sel", L"", 0, 0,
     L"close SEL                       post WM_CLOSE"},
    {L"command", CmdCommand, L"sel id code", L"sel id", L"", 0, 0,
     L"command SEL --id ID [--code N]  post WM_COMMAND"},
    {L"dummy", CmdDummy, L"class caption hidden seconds session", L"class", L"", 0, 0,
     L"dummy --class C [--caption T] [--hidden] [--seconds N] [--session agree|refuse|hang]"},
    {L"screenshot", CmdScreenshot, L"sel", L"", L"", 1, 1,
     L"screenshot FILE.png [SEL]       the screen, or one window's part of it"},
    {L"profile-get", CmdProfileGet, L"", L"", L"", 2, 3,
     L"profile-get FILE SECTION [KEY]  a value, or the section's keys"},
    {L"profile-set", CmdProfileSet, L"", L"", L"", 4, 4, L"profile-set FILE SECTION KEY VALUE"},
    {L"profile-delete", CmdProfileDelete, L"", L"", L"", 2, 3,
     L"profile-delete FILE SECTION [KEY]"},
};

// Names that count as "sel" in an accepts list; hidden and timeout are added by Listed itself.
const wchar_t* const kSelectors[] = {L"hwnd", L"class", L"caption", L"caption-has"};

// asked is true for an explicit help request, which goes to stdout; a bare "uidriver" with no
// command lands on stderr.
void Usage(bool asked)
{
    std::wstring u = L"usage: uidriver COMMAND [options] [arguments]\n"
                     L"SEL: --hwnd H | --class NAME | --caption TEXT | --caption-has TEXT (all "
                     L"given must hold)\n"
                     L"     --hidden (also hidden windows)  --timeout SECONDS (wait for the "
                     L"window, default 10)\n";
    for (const Command& c : kCommands)
        u += L"  " + std::wstring(c.usage) + L"\n";
    u += L"Texts are UTF-8. Exit 0 ok, 1 failed or timed out, 2 usage.";
    // Print appends its own newline while PrintErr does not, hence the added "\n" only on the
    // stderr path.
    if (asked)
        Print(u);
    else
        PrintErr(u + L"\n");
}

// Padding both list and word with spaces makes the match whole-word: in "sel id", "id" matches but
// "i" does not. Example: Listed(L"sel id", L"caption-has") finds no " caption-has ", then finds "
// sel " and matches a selector name.
bool Listed(const wchar_t* list, const std::wstring& word)
{
    std::wstring l = std::wstring(L" ") + list + L" ";
    if (l.find(L" " + word + L" ") != std::wstring::npos)
        return true;
    if (l.find(L" sel ") == std::wstring::npos)
        return false;
    for (const wchar_t* s : kSelectors)
        if (word == s)
            return true;
    return word == L"hidden" || word == L"timeout";
}

// Fail's kFailed result is dropped, so usage mistakes exit with kUsage, distinct from a failed
// action.
int UsageError(const std::wstring& message)
{
    Fail(message + L" (uidriver help lists the commands)");
    return kUsage;
}

// Accepts -0x8000 through 0xFFFF and keeps the low 16 bits, so a negative id names the same
// control as its unsigned form: -1 becomes 0xFFFF.
bool ParseId(const std::wstring& v, int* out)
{
    long long n;
    if (!ParseInt(v, &n) || n < -0x8000 || n > 0xFFFF)
        return false;
    *out = (int)(n & 0xFFFF);
    return true;
}

// Takes a number wcstod reads, with nothing after it, from 0 to 86400; the negated test also
// rejects NaN, and "inf" fails the upper bound.
bool ParseSeconds(const std::wstring& v, double* out)
{
    wchar_t* end = nullptr;
    double d = wcstod(v.c_str(), &end);
    if (v.empty() || *end != 0 || !(d >= 0) || d > 86400)
        return false;
    *out = d;
    return true;
}

// Reads one option's value into o; false if the value is malformed.
bool SetOption(Options& o, const std::wstring& name, const std::wstring& v)
{
    long long n;
    double d;
    int id;
    if (name == L"hwnd") {
        if (!ParseInt(v, &n) || n <= 0)
            return false;
        o.hwnd = (HWND)(ULONG_PTR)n;
    } else if (name == L"class") {
        o.windowClass = v;
    } else if (name == L"caption") {
        o.caption = v;
    } else if (name == L"caption-has") {
        o.captionHas = v;
    } else if (name == L"timeout") {
        if (!ParseSeconds(v, &d))
            return false;
        // Fractions survive the conversion: "0.25" becomes 250 ms.
        o.timeoutMs = (DWORD)(d * 1000);
    } else if (name == L"id") {
        if (!ParseId(v, &id))
            return false;
        o.id = id;
    } else if (name == L"text") {
        o.text = v;
    } else if (name == L"index") {
        if (!ParseInt(v, &n) || n < 0 || n > 0x7FFFFFFF)
            return false;
        o.index = (int)n;
    } else if (name == L"item") {
        o.item = v;
    } else if (name == L"state") {
        if (!ParseInt(v, &n) || n < 0 || n > 2)
            return false;
        o.state = (int)n;
    } else if (name == L"button") {
        o.button = v;
    } else if (name == L"code") {
        if (!ParseInt(v, &n) || n < 0 || n > 0xFFFF)
            return false;
        o.code = (int)n;
    } else if (name == L"session") {
        if (v != L"agree" && v != L"refuse" && v != L"hang")
            return false;
        o.session = v;
    } else if (name == L"seconds") {
        // Unlike --timeout, zero is refused here.
        if (!ParseSeconds(v, &d) || d <= 0)
            return false;
        o.seconds = d;
    } else {
        return false;
    }
    return true;
}

// Only the words that can appear in a needs or oneOf list are known; any other name reads as not
// given.
bool Given(const Options& o, const std::wstring& name)
{
    if (name == L"sel")
        return HasSelector(o);
    if (name == L"id")
        return o.id.has_value();
    if (name == L"text")
        return o.text.has_value();
    if (name == L"index")
        return o.index.has_value();
    if (name == L"item")
        return o.item.has_value();
    if (name == L"class")
        return o.windowClass.has_value();
    return false;
}

int Run(int argc, wchar_t** argv)
{
    // No command at all is a usage error, while an explicit help request succeeds.
    if (argc < 2 || std::wstring(argv[1]) == L"help" || std::wstring(argv[1]) == L"--help") {
        Usage(argc >= 2);
        return argc < 2 ? kUsage : kOk;
    }
    const Command* cmd = nullptr;
    for (const Command& c : kCommands)
        if (argv[1] == std::wstring(c.name))
            cmd = &c;
    if (!cmd)
        return UsageError(L"unknown command " + std::wstring(argv[1]));

    Options o;
    // Arguments without a leading "--" are positional and kept in order in o.args.
    for (int i = 2; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a.rfind(L"--", 0) != 0) {
            o.args.push_back(a);
            continue;
        }
        std::wstring name = a.substr(2);
        if (!Listed(cmd->accepts, name))
            return UsageError(std::wstring(cmd->name) + L" takes no option " + a);
        // hidden is the only flag without a value; every other option consumes the next argument
        // even if it starts with "--", so "--timeout --hwnd" reports a bad timeout value.
        if (name == L"hidden") {
            o.hidden = true;
            continue;
        }
        if (i + 1 >= argc)
            return UsageError(a + L" needs a value");
        if (!SetOption(o, name, argv[++i]))
            return UsageError(L"bad value for " + a + L": " + argv[i]);
    }

    std::wstring needs = cmd->needs;
    // Splits needs on single spaces; an empty list skips the loop, and the first missing word is
    // the one reported.
    for (size_t p = 0; p < needs.size();) {
        size_t e = needs.find(L' ', p);
        std::wstring w = needs.substr(p, e == std::wstring::npos ? std::wstring::npos : e - p);
        if (!Given(o, w))
            return UsageError(std::wstring(cmd->name) +
                              (w == L"sel" ? L" needs a window selector" : L" needs --" + w));
        p = e == std::wstring::npos ? needs.size() : e + 1;
    }
    if (*cmd->oneOf) {
        std::wstring pair = cmd->oneOf, a = pair.substr(0, pair.find(L' ')),
                     b = pair.substr(pair.find(L' ') + 1);
        // Equal answers mean both or neither were given; for select, "--index 2 --item x" and a
        // bare "select SEL --id 5" both fail here.
        if (Given(o, a) == Given(o, b))
            return UsageError(std::wstring(cmd->name) + L" needs either --" + a + L" or --" + b);
    }
    // Checked after all option errors, and the message repeats the command's full usage line.
    if ((int)o.args.size() < cmd->minArgs || (int)o.args.size() > cmd->maxArgs)
        return UsageError(std::wstring(L"usage: uidriver ") + cmd->usage);
    return cmd->run(o);
}

}  // namespace

int main()
{
    int argc = 0;
    // main takes no argv, so arguments come from the wide command line, which keeps non-ASCII
    // texts intact; the array is released with LocalFree as CommandLineToArgvW requires.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return Fail(L"cannot read the command line");
    int rc = Run(argc, argv);
    LocalFree(argv);
    return rc;
}
