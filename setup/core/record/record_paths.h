// Windows paths as the record compares them: without regard to case, and a folder holding
// every path below it.
#pragma once

#include <cctype>
#include <string>

// The text with its ASCII letters in upper case, as Windows compares names.
inline std::string UpperName(std::string text)
{
    for (char& c : text)
        c = (char)std::toupper((unsigned char)c);
    return text;
}

// Whether `folder` holds `path` at any depth; a drive's own folder ("C:\") too.
inline bool FolderHolds(std::string folder, const std::string& path)
{
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return !folder.empty() && path.size() > folder.size() && path[folder.size()] == '\\' &&
           UpperName(path.substr(0, folder.size())) == UpperName(folder);
}
