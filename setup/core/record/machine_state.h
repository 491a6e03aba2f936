// The machine's state as the installation record and the undo see it: a file's existence,
// size, DOS date, attributes and checksum, a copy of a file kept aside, INI settings and
// sections as the profile functions read them, registry values, the Program Manager's
// groups and items (their shortcuts as files), and whether the places that keep the
// registry and the menu are there. One implementation per place an installation lands (a
// Wine prefix or folder tree on the host, Windows itself, the in-memory file port of the
// tests); the record and the undo planner in setup/core read only through it. Paths and
// texts are in the Windows character set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct FileState {
    bool exists = false;
    bool folder = false;
    int64_t size = 0;
    std::string date;      // "YYYY-MM-DD hh:mm:ss", the DOS date; "" when unknown
    int attributes = 0;    // DOS bits
    std::string checksum;  // of the content (FileChecksum); "" for a folder or no file
};

// Whether two states are the same file: existence, size, date and content. The attributes
// are left out: setup and the profile functions leave them alone, a person's archive bit
// does not make a file "changed".
bool SameFile(const FileState& a, const FileState& b);

// The checksum a state carries: FNV-1a, 64 bits, as 16 hexadecimal digits.
std::string FileChecksum(const void* data, size_t size);

// The state of something a machine holds at portPath (a path as its file port takes it), once
// the machine has found it there and whether it is a folder: its DOS attributes and, for a
// file, the size and checksum of the bytes `read` gives and its DOS date. A file that cannot
// be read has size -1 and no checksum; a folder, size 0.
FileState PortFileState(const std::string& portPath, bool folder,
                        const std::function<bool(std::string* data)>& read);

// The places outside the drives where a machine keeps its registry and the Program
// Manager's groups. Windows and a Wine prefix always have them; a plain folder tree on the
// host gets them (a registration file, a menu folder) with its first registry value or group.
enum MachineStore { STORE_REGISTRY = 0, STORE_MENU };
const char* MachineStoreName(MachineStore store);  // "registry", "menu"
bool MachineStoreNamed(const std::string& name, MachineStore* store);

class MachineState {
public:
    virtual ~MachineState() = default;
    virtual FileState File(const std::string& path) = 0;
    // The names (no folder) of the files and folders directly in a folder.
    virtual std::vector<std::string> Folder(const std::string& path) = 0;
    // A copy of the file at `copy` (its folders made), with the file's date and attributes.
    virtual bool KeepCopy(const std::string& path, const std::string& copy) = 0;
    // A setting as the profile functions read it, wherever they keep it; false when absent.
    virtual bool IniValue(const std::string& file, const std::string& section,
                          const std::string& key, std::string* value) = 0;
    virtual bool IniSection(const std::string& file, const std::string& section) = 0;
    // Whether the section's settings are kept in the file's text (Wine keeps some sections
    // of WIN.INI in the registry instead).
    virtual bool IniInText(const std::string& file, const std::string& section)
    {
        (void)file;
        (void)section;
        return true;
    }
    // The file's whole text; false when there is no such file.
    virtual bool ReadText(const std::string& path, std::string* text) = 0;
    virtual bool RegistryKey(const std::string& key) = 0;
    // A value of a key ("" names the key's default value); false when absent. type, when
    // asked, gets its type where it is not a string (see RecordState::type), else "".
    virtual bool RegistryValue(const std::string& key, const std::string& name,
                               std::string* value, std::string* type = nullptr) = 0;
    virtual bool ProgmanGroup(const std::string& group) = 0;
    // An item as the file of its shortcut, where the machine keeps items as files (exists
    // false when the group has no such item); existence alone where it keeps them otherwise.
    virtual FileState ProgmanItem(const std::string& group, const std::string& title) = 0;
    // The file a store is kept in, where the machine keeps it as a file of its own that a
    // person may have had before (a plain tree's registration file); none elsewhere.
    virtual FileState StoreFile(MachineStore store)
    {
        (void)store;
        return FileState();
    }
    // Whether the store is there (see MachineStore).
    virtual bool Store(MachineStore store)
    {
        (void)store;
        return true;
    }
};

// Whether the text holds the repeatable line key=value in the section: the section found
// byte for byte, as the INI text editor finds it, and the line exactly.
bool IniTextHasLine(const std::string& text, const std::string& section, const std::string& key,
                    const std::string& value);

// Takes the first such line out of the text; whether there was one.
bool IniTextRemoveLine(std::string* text, const std::string& section, const std::string& key,
                       const std::string& value);

// A section the installation made, taken out of an INI file's text once it holds nothing
// but blank lines: its header and those lines go. The section is found as the profile
// functions find it (without regard to case or blanks around the name).
enum SectionRemoval { SECTION_ABSENT = 0, SECTION_REMOVED, SECTION_NOT_EMPTY };
SectionRemoval IniTextRemoveEmptySection(std::string* text, const std::string& section);
// Whether the text holds nothing but blanks and line breaks.
bool IniTextBlank(const std::string& text);
