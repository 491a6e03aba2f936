/*
 * Turns command-line member names into code page 1252 patterns and matches stored names against
 * them, marking each pattern that matched. ReportUnmatched then reports the patterns that matched
 * nothing. TakeName keeps the output paths of one extraction and refuses or numbers a repeat.
 */
#include "tools/common/member_selection.h"

#include <cstring>

#include "port/cp1252.h"
#include "port/wildcard.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"

// "a.txt" as "a~2.txt", the number before the extension.
static std::string NumberedName(const std::string& name, int n)
{
    size_t dot = name.rfind('.');
    // A leading dot is not an extension, so ".profile" becomes ".profile~2".
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    return name.substr(0, dot) + "~" + std::to_string(n) + name.substr(dot);
}

bool TakeName(NamesTaken* taken, const std::string& folder, const std::string& name,
              std::string* chosen)
{
    *chosen = name;
    // Without keepBoth, a first clash refuses; with it, "a.txt" tries "a~2.txt", then "a~3.txt",
    // and so on until one is free.
    for (int n = 2; taken->names.count(folder + *chosen); n++) {
        if (!taken->keepBoth) {
            ToolError(MemberWhat(folder + name), "not extracted",
                      "an earlier member has the same name (--keep-both keeps both)");
            return false;
        }
        *chosen = NumberedName(name, n);
    }
    if (*chosen != name)
        ToolNotice(MemberWhat(folder + name), "extracted as " + ShowName(folder + *chosen),
                   "an earlier member has the same name");
    taken->names.insert(folder + *chosen);
    return true;
}

MemberSelection SelectionFrom(const std::vector<std::string>& args)
{
    MemberSelection s;
    for (const std::string& a : args) {
        std::string stored(a.size() + 1, '\0');
        // A name that cannot be converted becomes an empty pattern, which Selects skips, so it is
        // later reported as unmatched; strlen trims the buffer to the converted text.
        if (!Cp1252FromUtf8(a.c_str(), stored.data(), stored.size(), CP1252_SLASHES))
            stored.clear();
        stored.resize(std::strlen(stored.c_str()));
        // A leading backslash is dropped here and on each stored name, so "\a.txt" and "a.txt"
        // match alike.
        if (!stored.empty() && stored[0] == '\\')
            stored.erase(0, 1);
        s.shown.push_back(a);
        s.patterns.push_back(stored);
    }
    s.used.assign(args.size(), false);
    return s;
}

bool Selects(MemberSelection* s, const std::vector<std::string>& storedNames)
{
    if (s->patterns.empty())
        return true;
    bool any = false;
    // Every pattern is tried against every name, so each matching pattern is marked used even when
    // another already selected the member.
    for (size_t i = 0; i < s->patterns.size(); i++) {
        if (s->patterns[i].empty())
            continue;
        for (const std::string& name : storedNames) {
            const char* n = name.c_str();
            if (*n == '\\')
                n++;
            if (WildcardMatch(s->patterns[i].c_str(), n, WILDCARD_CP1252_CASE)) {
                s->used[i] = true;
                any = true;
            }
        }
    }
    return any;
}

int ReportUnmatched(const MemberSelection& s)
{
    int count = 0;
    for (size_t i = 0; i < s.patterns.size(); i++)
        if (!s.used[i]) {
            ToolError(MemberWhat(s.shown[i]), "no such member");
            count++;
        }
    return count;
}
