/*
 * Reads the machine's state through Win32 for the installation record and the undo. It covers file
 * states and folder listings, INI values and sections (WIN.INI sections that MappedKey maps to a
 * registry key are read from the registry instead), registry values, and Start Menu folders and
 * shortcuts that stand for Program Manager groups and items. A link is treated as present but
 * matching nothing, and nothing is read or copied through one. KeepCopy copies to a temporary name
 * beside the target and then renames it. Win32RecordSink opens its file on the first Append, first
 * trimming a cut last line when continuesRecord is set.
 */
#include "setup/app/win32_machine_state.h"

#include <shlobj.h>

#include "port/file_port.h"
#include "port/temp_file.h"
#include "setup/core/plan.h"
#include "setup/core/registry_data.h"
#include "setup/core/win_ini_mapping.h"

namespace {

// What no profile value holds: tells an absent setting from an empty one.
constexpr char ABSENT_VALUE[] = "\x01";
// The size, in characters, of the buffers given to the profile functions; those functions cut a
// longer value or list of section names to fit it.
constexpr DWORD PROFILE_BUFFER_SIZE = 32768;

// A root as its full name appears at the start of a key name, paired with its predefined handle.
struct RegistryRoot {
    const char* name;
    HKEY key;
};
const RegistryRoot RegistryRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", HKEY_USERS},
};

// Compares without regard to case, through lstrcmpiA.
bool SameText(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Strips spaces and tabs from both ends; empty or all-blank text gives "". For example, " Fonts\t"
// gives "Fonts".
std::string Trimmed(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

// INVALID_FILE_ATTRIBUTES has every bit set, the reparse-point bit included, so a missing path
// must be ruled out first or it would count as a link.
bool IsLink(DWORD attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool IsLinkPath(const std::string& path) { return IsLink(GetFileAttributesA(path.c_str())); }

// Each root is tried in turn; the caller closes the key it gets back.
HKEY OpenRegistryKey(const std::string& key, REGSAM access, bool creates)
{
    for (const RegistryRoot& r : RegistryRoots) {
        const size_t n = lstrlenA(r.name);
        // The root's name must match without regard to case and be followed by the end or a
        // backslash, so "HKEY_USERSX" matches no root. For "HKEY_CLASSES_ROOT\\.pdf", n is 17,
        // key[17] is the backslash and rest is ".pdf".
        if (key.size() < n || !SameText(key.substr(0, n), r.name) ||
            (key.size() > n && key[n] != '\\'))
            continue;
        HKEY opened = nullptr;
        // A bare root name gives an empty rest, which opens the root itself.
        const std::string rest = key.size() > n ? key.substr(n + 1) : "";
        const LONG e = creates ? RegCreateKeyExA(r.key, rest.c_str(), 0, nullptr, 0, access,
                                                 nullptr, &opened, nullptr)
                               : RegOpenKeyExA(r.key, rest.c_str(), 0, access, &opened);
        if (e != ERROR_SUCCESS)
            return nullptr;
        return opened;
    }
    return nullptr;
}

bool MakeFoldersFor(const std::string& path)
{
    // The search starts at index 3 to pass a drive root such as "C:\". For "C:\A\B\f.txt" it makes
    // "C:\A" and then "C:\A\B"; a folder that is already there does not count as a failure.
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

FileState Win32MachineState::File(const std::string& path)
{
    FileState s;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A path that cannot be queried gives the default FileState.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return s;
    // A link is caught before PortFileState runs, so its target is never read.
    if (IsLink(data.dwFileAttributes)) {
        s.exists = true;
        s.size = -1;  // a link: there, and like nothing recorded
        return s;
    }
    return PortFileState(path, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         [&](std::string* text) { return ReadText(path, text); });
}

std::vector<std::string> Win32MachineState::Folder(const std::string& path)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    // A folder that cannot be listed gives an empty list, the same as an empty folder.
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

// CopyFile carries the file's times and attributes over. The copy is made under a temporary
// name and then given its own (never over a file that is there), so a kill leaves no half
// copy under a name the record could give.
bool Win32MachineState::KeepCopy(const std::string& path, const std::string& copy)
{
    if (IsLinkPath(path) || !MakeFoldersFor(copy))
        return false;
    char temp[MAX_PATH];
    // Only the temporary file's name is needed, so the handle is closed at once. CopyFileA then
    // overwrites that empty file, and MOVEFILE_WRITE_THROUGH has the rename reach the disk before
    // the call returns.
    PortHandle h = CreateTempBeside(copy.c_str(), temp, sizeof temp);
    if (h == PORT_NO_HANDLE)
        return false;
    PortClose(h);
    if (CopyFileA(path.c_str(), temp, FALSE) && MoveFileExA(temp, copy.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    // The copy may carry the source's read-only attribute, which would make DeleteFileA fail.
    SetFileAttributesA(temp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temp);
    return false;
}

std::string Win32MachineState::MappedKey(const std::string& file, const std::string& section) const
{
    // Only WIN.INI in the Windows directory, compared without case, can map to a key.
    return SameText(file, windows_ + "\\WIN.INI") ? WinIniSectionKey(section) : "";
}

bool Win32MachineState::IniValue(const std::string& file, const std::string& section,
                                 const std::string& key, std::string* value)
{
    const std::string mapped = MappedKey(file, section);
    if (!mapped.empty())
        return RegistryValue(mapped, Trimmed(key), value);
    std::string buffer(PROFILE_BUFFER_SIZE, '\0');
    // ABSENT_VALUE comes back only when the key is absent, so an empty value ("") still reads as
    // present. n counts the characters copied, without the terminator.
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), ABSENT_VALUE, &buffer[0],
                                       PROFILE_BUFFER_SIZE, file.c_str());
    buffer.resize(n);
    if (buffer == ABSENT_VALUE)
        return false;
    *value = buffer;
    return true;
}

bool Win32MachineState::IniSection(const std::string& file, const std::string& section)
{
    const std::string mapped = MappedKey(file, section);
    if (!mapped.empty())
        return RegistryKey(mapped);
    if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;  // the profile functions would read WIN.INI's sections for a bare name
    std::string names(PROFILE_BUFFER_SIZE, '\0');
    // The names come back separated by NULs and ended by an empty name. For "A\0B\0\0" with n 4,
    // the loop reads "A" at 0 and "B" at 2, then stops at 4.
    DWORD n = GetPrivateProfileSectionNamesA(&names[0], PROFILE_BUFFER_SIZE, file.c_str());
    const std::string wanted = Trimmed(section);
    for (size_t at = 0; at < n && names[at];) {
        const std::string name = names.c_str() + at;
        if (SameText(Trimmed(name), wanted))
            return true;
        at += name.size() + 1;
    }
    return false;
}

bool Win32MachineState::ReadText(const std::string& path, std::string* text)
{
    if (IsLinkPath(path))
        return false;
    // Write sharing lets a file that another program holds open still be read. The loop ends on a
    // read of zero bytes (end of file) or a failure; after a failure ok is false and text holds
    // the part that was read.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    text->clear();
    char buffer[1 << 16];
    DWORD got = 0;
    bool ok;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
        text->append(buffer, got);
    CloseHandle(h);
    return ok;
}

bool Win32MachineState::RegistryKey(const std::string& key)
{
    HKEY h = OpenRegistryKey(key, KEY_READ);
    if (h)
        RegCloseKey(h);
    return h != nullptr;
}

bool Win32MachineState::RegistryValue(const std::string& key, const std::string& name,
                                      std::string* value, std::string* type)
{
    HKEY h = OpenRegistryKey(key, KEY_READ);
    if (!h)
        return false;
    DWORD registryType = 0, size = 0;
    // The first query, made with no buffer, only learns the data's size; the second reads the
    // data, and resize keeps the size it reports.
    bool ok = RegQueryValueExA(h, name.c_str(), nullptr, &registryType, nullptr, &size) ==
              ERROR_SUCCESS;
    std::string data(size + 1, '\0');
    ok = ok && RegQueryValueExA(h, name.c_str(), nullptr, &registryType, (BYTE*)&data[0],
                                &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    if (!ok)
        return false;
    data.resize(size);
    std::string word;
    RegistryDataFromBytes(registryType, data, &word, value);
    if (type)
        *type = word;
    return true;
}

std::string Win32MachineState::MenuPath(const std::string& group, const std::string& title) const
{
    char programs[MAX_PATH];
    // A Programs folder that cannot be found gives "", which ProgmanGroup and ProgmanItem treat as
    // absent. Group "Tools" with title "Viewer" gives "<Programs>\Tools\Viewer.lnk".
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs)))
        return "";
    return std::string(programs) + "\\" + group + (title.empty() ? "" : "\\" + title + ".lnk");
}

bool Win32MachineState::ProgmanGroup(const std::string& group)
{
    const std::string path = MenuPath(group, "");
    const DWORD a = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
    // A group counts only as a real folder, not as a file or a link.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(a);
}

FileState Win32MachineState::ProgmanItem(const std::string& group, const std::string& title)
{
    const std::string path = MenuPath(group, title);
    const FileState s = path.empty() ? FileState() : File(path);
    // A folder where a shortcut is expected counts as no item.
    return s.folder ? FileState() : s;
}

void Win32RecordSink::Close()
{
    // The handle is reset, so a later Close, such as the destructor's, does nothing.
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

// A record that a kill cut in the middle of its last line ends before that line, so that
// the lines this run appends follow whole ones. The cut line is one the reader leaves out.
static bool DropCutLine(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A record that is not there yet has no cut line to drop, so that counts as success.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    std::string text;
    char buffer[1 << 16];
    DWORD got = 0;
    bool ok;
    while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
        text.append(buffer, got);
    // For "a\nb", end is 1 and the file is cut to 2 bytes ("a\n"); text with no newline at all is
    // cut to nothing.
    if (ok && !text.empty() && text.back() != '\n') {
        const size_t end = text.rfind('\n');
        LARGE_INTEGER at;
        at.QuadPart = end == std::string::npos ? 0 : (LONGLONG)end + 1;
        ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    }
    CloseHandle(h);
    return ok;
}

bool Win32RecordSink::Append(const std::string& line)
{
    if (file_ == INVALID_HANDLE_VALUE) {
        // The folders are made and the cut line is dropped only once, when the file is first
        // opened.
        if (path.empty() || !MakeFoldersFor(path) || IsLinkPath(path) ||
            (continuesRecord && !DropCutLine(path)))
            return false;
        // FILE_APPEND_DATA puts every write at the end of the file, and OPEN_ALWAYS creates the
        // file when it is not there.
        file_ = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (file_ == INVALID_HANDLE_VALUE)
            return false;
    }
    DWORD done = 0;
    // A short write counts as a failure; the handle stays open for the next line.
    return WriteFile(file_, line.data(), (DWORD)line.size(), &done, nullptr) &&
           done == line.size() && FlushFileBuffers(file_);
}
