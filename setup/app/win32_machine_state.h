// The machine's state as setup reads it on Windows (and under Wine), for the installation
// record and the undo: files through the file functions, INI settings through the profile
// functions (the WIN.INI sections they keep in the registry read there), registry values,
// and the Program Manager's groups and items as the Start Menu's folders and shortcuts that
// the Program Manager server makes for them (the server lists its groups on request, but
// tells no group's items). The record's own lines go to INSTALL.LOG, each one on disk before the next
// action starts.
#pragma once

#include <windows.h>

#include <string>

#include "setup/core/install_record.h"
#include "setup/core/machine_state.h"

class Win32MachineState : public MachineState {
public:
    explicit Win32MachineState(const std::string& windowsDirectory) : windows_(windowsDirectory) {}
    FileState File(const std::string& path) override;
    std::vector<std::string> Folder(const std::string& path) override;
    bool KeepCopy(const std::string& path, const std::string& copy) override;
    bool IniValue(const std::string& file, const std::string& section, const std::string& key,
                  std::string* value) override;
    bool IniSection(const std::string& file, const std::string& section) override;
    bool IniInText(const std::string& file, const std::string& section) override
    {
        return MappedKey(file, section).empty();
    }
    bool ReadText(const std::string& path, std::string* text) override;
    bool RegistryKey(const std::string& key) override;
    bool RegistryValue(const std::string& key, const std::string& name, std::string* value,
                       std::string* type = nullptr) override;
    bool ProgmanGroup(const std::string& group) override;
    FileState ProgmanItem(const std::string& group, const std::string& title) override;

    // The registry key that holds a WIN.INI section; "" for a section of the file's text.
    std::string MappedKey(const std::string& file, const std::string& section) const;
    // The Start Menu folder of a group, or an item's shortcut when title is not empty; ""
    // when the menu has no folder.
    std::string MenuPath(const std::string& group, const std::string& title) const;

private:
    std::string windows_;
};

// An open registry key of a full key name ("HKEY_CLASSES_ROOT\\.pdf"); null when the key
// or its root is not there (with creates, when the key cannot be made).
HKEY OpenRegistryKey(const std::string& key, REGSAM access, bool creates = false);

// Whether the path is a link (a reparse point): nothing is read, written or removed through it.
bool IsLinkPath(const std::string& path);

// Folders made one by one down to (not including) the last part of path.
bool MakeFoldersFor(const std::string& path);

// INSTALL.LOG (or another log of JSON lines), opened with its first line (its folders made
// then) for appending, never through a link; each line written whole and flushed to disk
// before Append returns.
class Win32RecordSink : public RecordSink {
public:
    ~Win32RecordSink() override { Close(); }
    bool Append(const std::string& line) override;
    void Close();
    std::string path;  // the record's path
    // An installation record that a killed run left cut in its last line: that line is
    // dropped before the first line is appended. Not for other logs (a person's file).
    bool continuesRecord = false;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};
