// Which members a command takes, and the names they are written under.
#pragma once

#include <set>
#include <string>
#include <vector>

// Member selection by names or wildcard patterns (* and ?, port/wildcard.h), compared
// without regard to case as Windows does, in code page 1252 (the stored names' character
// set). '*' also matches the folder separator, so "*.txt" finds text files in every folder.
struct MemberSelection {
    std::vector<std::string> shown;     // as given
    std::vector<std::string> patterns;  // in code page 1252, '/' as '\'; empty: cannot match
    std::vector<bool> used;
};
MemberSelection SelectionFrom(const std::vector<std::string>& args);
// Whether any of the stored names (code page 1252) is selected; no patterns select all.
bool Selects(MemberSelection* s, const std::vector<std::string>& storedNames);
// Reports every pattern that selected nothing ("no such member"); their count.
int ReportUnmatched(const MemberSelection& s);

// Output names taken so far in one extraction. A name taken earlier is refused
// ("an earlier member has the same name") or, with keepBoth, numbered before its
// extension ("a.txt" as "a~2.txt", a notice saying so). False after the refusal.
struct NamesTaken {
    bool keepBoth = false;
    std::set<std::string> names;  // folder and name
};
bool TakeName(NamesTaken* taken, const std::string& folder, const std::string& name,
              std::string* chosen);
