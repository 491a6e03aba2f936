// The plan's actions carried out on the host: one function per action kind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "port/cp1252.h"
#include "port/file_port.h"
#include "tools/setuppack/host_install.h"
#include "tools/setuppack/host_registry.h"
#include "tools/common/safe_output.h"
#include "setup/core/answers.h"
#include "setup/core/dos_time.h"
#include "setup/core/ini_text.h"
#include "setup/core/install_record.h"
#include "setup/core/marker_stamp.h"
#include "setup/core/reg_patch.h"
#include "setup/core/section_text.h"
#include "setup/core/win_ini_mapping.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/regular_file.h"

namespace {

constexpr int PERSONAL_TEXT_LENGTH = ANSWER_TEXT_SIZE - 1;  // what the dialog allows
constexpr unsigned FIND_SKIPPED = PORT_ATTR_DIRECTORY | PORT_ATTR_HIDDEN | PORT_ATTR_SYSTEM;

bool ReadHostFile(const std::string& path, std::string* text)
{
    return ReadRegularFile(path, REGULAR_FOLLOW_LINK, text);
}

}  // namespace

bool HostExecutor::Fail(const std::string& problem, int error)
{
    result_ = "failed";
    problem_ = problem;
    errno_ = error;
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        diskFull = true;
    return false;
}

bool HostExecutor::Done(const char* result)
{
    result_ = result;
    problem_.clear();
    errno_ = 0;
    return true;
}

// The whole of data as the file `host`: a temporary file beside it, renamed over it once
// complete; optionally with a DOS date.
bool HostExecutor::WriteWhole(const std::string& host, const std::string& data, bool setDate,
                              uint16_t date, uint16_t time, bool stamp)
{
    std::string why;
    if (!MakeHostFolders(s_.target, host, &why))
        return Fail(why);
    OutputRules rules;
    rules.policy = OVERWRITE_ALWAYS;  // setup replaces a read-only file too
    OutputProblem problem;
    SafeOutput out;
    if (OutputBeginPath(&out, host, rules, &problem) != OUTPUT_READY)
        return Fail(ShowName(host) + ": " + problem.happened + ": " + problem.cause, errno);
    if (!OutputWrite(&out, data.data(), data.size(), &problem)) {
        int error = errno;
        OutputAbandon(&out);
        return Fail(ShowName(host) + ": " + problem.happened + ": " + problem.cause, error);
    }
    if (stamp) {
        // The marker fields get the name and organisation, as setup stamps them.
        char name[MARKER_FIELD_SIZE], organisation[MARKER_FIELD_SIZE];
        PadMarkerField(s_.name.c_str(), PERSONAL_TEXT_LENGTH, name);
        PadMarkerField(s_.organisation.c_str(), PERSONAL_TEXT_LENGTH, organisation);
        std::vector<uint8_t> buffer(STAMP_CHUNK_SIZE);
        // The temporary file is open for writing only: stamped through a second handle.
        int fd = openat(out.dirFd, out.temp.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            OutputAbandon(&out);
            return Fail(ShowName(host) + ": cannot personalize: " + Cause(error), error);
        }
        StampMarkerFields((PortHandle)fd, buffer.data(), name, organisation, nullptr, nullptr);
        close(fd);
    }
    if (setDate)
        PortSetDosTime((PortHandle)out.fd, date, time);
    if (!OutputCommit(&out, false, &problem)) {
        int error = errno;
        OutputAbandon(&out);
        return Fail(ShowName(host) + ": " + problem.happened + ": " + problem.cause, error);
    }
    return true;
}

bool HostExecutor::File(const PlanAction& a)
{
    // A problem is the installer's failure where the run stops there or it is a language
    // file's; an entry past the numbering's gap is never read; a size out of range only
    // misleads the space estimate, and the file is installed.
    if (a.stops || (a.language && !a.problem.empty()))
        return Fail(a.problem);
    if (!a.problem.empty() && a.size < 0)
        return Done("skipped");
    if (a.networkCheck)
        return Done();
    std::string host, why;
    if (!s_.target.Resolve(a.target, &host, &why))
        return Fail(a.target + " " + why);
    uint16_t date = 0, time = 0;
    bool dated = DosStampFromText(a.date.c_str(), &date, &time);

    // The replace question: a file there that is not empty and newer than the member.
    struct stat st;
    if (a.replaceQuestion &&
        ReplaceAnswerFor(&s_.replaceAnswers, a.target.c_str()) == ANSWER_KEEP && dated &&
        stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        PortHandle h = PortOpenRead(host.c_str());
        uint16_t oldDate = 0, oldTime = 0;
        bool known = h != PORT_NO_HANDLE && PortGetDosTime(h, &oldDate, &oldTime);
        if (h != PORT_NO_HANDLE)
            PortClose(h);
        if (known && DosTimeToSeconds(oldDate, oldTime) > DosTimeToSeconds(date, time))
            return Done("kept");
    }

    std::string content;
    if (!s_.reader.content(a.member, a.packing, &content))
        return Fail("member " + a.member + " cannot be read");
    if (!WriteWhole(host, content, dated, date, time, a.personalized))
        return false;
    uint16_t attributes = 0;
    s_.reader.attributes(a.member, &attributes);
    PortSetAttributes(host.c_str(), attributes & ~PORT_ATTR_READONLY);
    return Done();
}

bool HostExecutor::Delete(const PlanAction& a)
{
    if (!a.problem.empty())
        return Done("skipped");  // not a pattern, a refused folder or never read: setup skips it
    size_t slash = a.pattern.rfind('\\');
    if (slash == std::string::npos)
        return Fail(a.pattern + " is not a full Windows path");
    std::string folder, why;
    if (!s_.target.Resolve(a.pattern.substr(0, slash), &folder, &why))
        return Fail(a.pattern + " " + why);
    std::string pattern = a.pattern.substr(slash + 1);
    DIR* d = opendir(folder.c_str());
    if (!d)
        return Done("skipped");
    std::vector<std::string> matched;
    while (dirent* e = readdir(d)) {
        char stored[1024];
        if (!Cp1252FromUtf8(e->d_name, stored, sizeof stored, 0) ||
            !NameMatchesPattern(stored, pattern.c_str()))
            continue;
        std::string path = folder + "/" + e->d_name;
        struct stat st;
        // A find with attribute 0: folders, hidden and system files are not found; a link
        // is never followed nor removed.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        int attributes = PortGetAttributes(path.c_str());
        if (attributes < 0 || (attributes & FIND_SKIPPED))
            continue;
        matched.push_back(path);
    }
    closedir(d);
    for (const std::string& path : matched)
        if (unlink(path.c_str()) != 0)
            return Fail(ShowName(path) + ": " + Cause(errno), errno);
    return Done(matched.empty() ? "skipped" : "done");
}

// The registry key a WIN.INI section is kept in under Wine; "" for a section of the file.
std::string WineWinIniKey(const HostTarget& target, const std::string& windowsDirectory,
                          const std::string& file, const std::string& section)
{
    if (target.form != HOST_WINE_PREFIX ||
        FoldedText(file) != FoldedText(windowsDirectory + "\\WIN.INI"))
        return "";
    return WinIniSectionKey(section);
}

std::string HostExecutor::MappedWinIniKey(const std::string& file, const std::string& section) const
{
    return WineWinIniKey(s_.target, s_.windowsDirectory, file, section);
}

bool HostExecutor::Ini(const PlanAction& a)
{
    // Not an entry or never read: no file. Otherwise a problem is a remark on a line that
    // is written all the same (a "!" that starts no directory name, a MUL- line that the
    // editor adds only where the machine's file has its section).
    if (a.file.empty())
        return a.problem.empty() ? Fail("no INI file named") : Done("skipped");
    if (!a.adds) {
        std::string mapped = MappedWinIniKey(a.file, a.iniSection);
        if (!mapped.empty())
            return RegistryValue(mapped, a.key, a.deletes ? "" : a.value);
    }
    std::string host, why, text;
    if (!s_.target.Resolve(a.file, &host, &why))
        return Fail(a.file + " " + why);
    struct stat st;
    bool exists = lstat(host.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return Fail(ShowName(host) + (S_ISLNK(st.st_mode) ? " is not a file (a link is not followed)"
                                                          : ": " + Cause(TOOL_ERROR_NOT_REGULAR)));
    if (exists && !ReadHostFile(host, &text))
        return Fail(ShowName(host) + ": " + Cause(errno), errno);
    // setup opens the INI file with create before it edits it: a missing one is made empty
    // even when the edit then changes nothing.
    if (!exists && !WriteWhole(host, "", false, 0, 0, false))
        return false;
    if (!a.adds) {
        if (!ProfileWriteText(&text, a.iniSection, a.key, a.value, a.deletes))
            return Done();  // already so: the profile functions leave the file as it is
        return WriteWhole(host, text, false, 0, 0, false) && Done();
    }
    // A repeatable line goes through the INI text editor, on the text in memory; the file
    // is then written whole as any other.
    if (!IniTextAddMultiLine(&text, a.iniSection.c_str(), a.key.c_str(), a.value.c_str()))
        return Done();
    return WriteWhole(host, text, false, 0, 0, false) && Done();
}

bool HostExecutor::RegistryValue(const std::string& key, const std::string& name,
                                 const std::string& value)
{
    registry_.push_back("[" + key + "]");
    registry_.push_back((name.empty() ? "@" : Reg4String(name)) + "=" +
                        (value.empty() && !name.empty() ? "-" : Reg4String(value)));
    registry_.push_back("");
    return Done();
}

// Whether a merge's entries name the key (no entries: every key).
static bool Names(const std::vector<PlanRegistryEntry>& entries, const std::string& key)
{
    for (const PlanRegistryEntry& e : entries)
        if (FoldedText(e.key) == FoldedText(key))
            return true;
    return entries.empty();
}

bool HostExecutor::Registry(const PlanAction& a)
{
    if (a.file.empty())  // its folder refused: nothing merged
        return a.problem.empty() ? Fail("no registration file named") : Done("skipped");
    // A file the plan could not read fails here when it is read.
    std::string host, why, text;
    if (!s_.target.Resolve(a.file, &host, &why))
        return Fail(a.file + " " + why);
    if (!ReadHostFile(host, &text))
        return Fail(ShowName(host) + ": " + Cause(errno), errno);
    char replacement[1024];
    if (!RegReplacement(s_.destination.c_str(), replacement, sizeof replacement))
        return Fail("the destination is too long for the registration file");
    PatchRegText(&text, replacement);
    // The patched file keeps the date it was delivered with, as setup leaves it.
    uint16_t date = 0, time = 0;
    PortHandle h = PortOpenRead(host.c_str());
    bool dated = h != PORT_NO_HANDLE && PortGetDosTime(h, &date, &time);
    if (h != PORT_NO_HANDLE)
        PortClose(h);
    if (!WriteWhole(host, text, dated, date, time, false))
        return false;
    for (const PlanRegistryEntry& e : PlanRegistryEntries(text))
        if (Names(a.entries, e.key))
            RegistryValue(e.key, "", e.value);
    return Done();
}

bool HostExecutor::Association(const PlanAction& a)
{
    if (!a.problem.empty())
        return Fail(a.problem);
    std::string mapped = MappedWinIniKey(a.file, a.iniSection);
    if (!mapped.empty())
        return RegistryValue(mapped, a.key, a.value);
    PlanAction line = a;
    line.kind = PLAN_INI;
    line.adds = false;
    return Ini(line);
}

bool HostExecutor::MenuItem(const std::string& group, const std::vector<std::string>& item)
{
    // AddItem(command line, title, icon file, icon index, x, y, working folder)
    std::string command = item.empty() ? "" : item[0];
    std::string target = command, arguments;
    // The program is the command line up to the first blank after its extension.
    size_t exe = FoldedText(command).find(".EXE ");
    if (exe != std::string::npos) {
        target = command.substr(0, exe + 4);
        arguments = command.substr(exe + 5);
    }
    if (exe != std::string::npos && s_.target.form == HOST_WINE_PREFIX) {
        notes.push_back("the item " + command +
                        " has arguments, which Wine's Program Manager server refuses; its "
                        "shortcut is made with them");
    }
    std::string title = ProgmanItemTitle(item);
    std::string icon = item.size() > 2 ? item[2] : "";
    int iconIndex = item.size() > 3 ? std::atoi(item[3].c_str()) : 0;
    std::string working = item.size() > 6 ? item[6] : "";

    std::string why;
    const std::string host = MenuHostPath(s_.target, group, title, &why);
    if (host.empty())
        return Fail("the item " + title + " of group " + group + " " + why);
    if (s_.target.form == HOST_WINE_PREFIX)
        return WriteWhole(host, ShellLinkBytes(target, arguments, working, icon, iconIndex),
                          false, 0, 0, false);
    // A plain tree: a freedesktop entry under DIR/menu/<group>.
    std::string programHost, workingHost;
    s_.target.Resolve(target, &programHost, &why);
    if (!working.empty())
        s_.target.Resolve(working, &workingHost, &why);
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + Utf8Text(title) +
                        "\nExec=\"" + programHost + "\"" +
                        (arguments.empty() ? "" : " " + Utf8Text(arguments)) + "\n" +
                        (workingHost.empty() ? "" : "Path=" + workingHost + "\n");
    return WriteWhole(host, entry, false, 0, 0, false);
}

bool HostExecutor::Progman(const PlanAction& a)
{
    if (!a.problem.empty())
        return Fail(a.problem);
    bool ok = true;
    for (const std::string& command : a.commands) {
        std::string name;
        std::vector<std::string> parameters;
        if (!ParseProgmanCommand(command, &name, &parameters))
            return Fail("not a Program Manager command: " + command);
        std::string upper = FoldedText(name);
        if (upper == "CREATEGROUP" && !parameters.empty()) {
            group_ = parameters[0];
            std::string why, folder = MenuHostPath(s_.target, group_, "", &why);
            if (folder.empty())
                return Fail("the group " + group_ + " " + why);
            // Wine's server makes the group's folder at once; a plain tree gets it with its
            // first entry.
            if (s_.target.form == HOST_WINE_PREFIX &&
                !MakeHostFolders(s_.target, folder + "/x", &why))
                return Fail(why);
        } else if (upper == "ADDITEM") {
            if (group_.empty())
                return Fail("an item before its group");
            ok = MenuItem(group_, parameters) && ok;
        }
        // ShowGroup, ReplaceItem and ExitProgman change nothing on disk.
    }
    return ok ? Done() : false;
}

bool HostExecutor::TypeManager(const PlanAction& a)
{
    // A step that ends the run fails; a template the plan could not read merges nothing;
    // library and driver not both delivered: the one that was is placed, and setup reports
    // the drivers failed.
    if (a.stops)
        return Fail(a.problem);
    for (const std::string& folder : a.folders) {
        std::string host, why;
        if (!s_.target.Resolve(folder, &host, &why) || !MakeHostFolders(s_.target, host + "/", &why))
            return Fail(folder + " " + why);
    }
    // Settings: "FILE [section] key=value" or "FILE [section] key deleted".
    for (const std::string& setting : a.settings) {
        if (setting == "Windows restarts") {
            restartAllowed = true;  // by the script; the answers decide too
            continue;
        }
        PlanAction line;
        line.kind = PLAN_INI;
        if (!ParseTypeManagerSetting(setting, &line.file, &line.iniSection, &line.key,
                                     &line.value, &line.deletes))
            return Fail("not a setting: " + setting);
        if (!Ini(line))
            return false;
    }
    for (const PlanMove& m : a.moves) {
        std::string from, to, why;
        if (!s_.target.Resolve(m.from, &from, &why))
            return Fail(m.from + " " + why);
        if (m.to.empty()) {
            if (unlink(from.c_str()) != 0 && errno != ENOENT)
                return Fail(ShowName(from) + ": " + Cause(errno), errno);
            continue;
        }
        if (!s_.target.Resolve(m.to, &to, &why) || !MakeHostFolders(s_.target, to, &why))
            return Fail(m.to + " " + why);
        struct stat st;
        if (lstat(to.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return Fail(ShowName(to) + " is a symbolic link, not followed");
        if (rename(from.c_str(), to.c_str()) != 0)
            return Fail(ShowName(from) + ": " + Cause(errno), errno);
        // setup moves a file as a new copy: dated now unless the move keeps the date.
        if (!m.keepsDate && utimensat(AT_FDCWD, to.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
            return Fail(ShowName(to) + ": " + Cause(errno), errno);
    }
    if (a.pass == 1 && !a.problem.empty())
        return Fail(a.problem);
    // The library and driver placed in the system directory need Windows restarted.
    if (a.pass == 1 && !a.moves.empty())
        restartNeeded = true;
    return Done();
}

std::string HostExecutor::RegistryFile() const
{
    if (registry_.empty() || s_.target.form == HOST_ROOT)
        return "";
    return s_.destination + (s_.destination.back() == '\\' ? "" : "\\") + PREFIX_REGISTRY_FILE;
}

// wine regedit /s of a Windows path in the prefix, then the prefix's server's end (it writes
// the registry files then): whether the import succeeded.
static bool ImportIntoPrefix(const std::string& prefix, const std::string& windowsPath)
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("WINEPREFIX", prefix.c_str(), 1);
        if (!getenv("WINEDEBUG"))
            setenv("WINEDEBUG", "-all", 1);
        execlp("wine", "wine", "regedit", "/s", windowsPath.c_str(), (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t waiter = fork();
    if (waiter == 0) {
        setenv("WINEPREFIX", prefix.c_str(), 1);
        execlp("wineserver", "wineserver", "-w", (char*)nullptr);
        _exit(127);
    }
    while (waiter > 0 && waitpid(waiter, nullptr, 0) < 0 && errno == EINTR) {
    }
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HostExecutor::Finish()
{
    if (registry_.empty())
        return Done();
    const bool root = s_.target.form == HOST_ROOT;
    // A plain tree's registration file gathers the entries of every installation into it:
    // this one's go after those that are there. A prefix's is the installation's own, under
    // drive C:, where Wine's regedit reads it by its Windows path.
    std::string file = s_.target.dir + "/" + ROOT_REGISTRY_FILE, why;
    const std::string windowsPath = RegistryFile();
    if (!root && !s_.target.Resolve(windowsPath, &file, &why))
        return Fail(windowsPath + " " + why);
    std::string text;
    if (!root || !ReadHostFile(file, &text) || text.empty())
        text = "REGEDIT4\r\n\r\n";
    else if (text.back() != '\n')
        text += "\r\n";
    for (const std::string& line : registry_)
        text += line + "\r\n";
    if (!WriteWhole(file, text, false, 0, 0, false))
        return false;
    const std::string import = "WINEPREFIX=" + s_.target.dir + " wine regedit /s '" +
                               Utf8Text(windowsPath) + "'";
    if (root) {
        notes.push_back("the registry entries are in " + ShowName(file));
        return Done();
    }
    if (!s_.runWine) {
        notes.push_back("the registry entries are in " + ShowName(file) +
                        ", not imported (no wine); import them with: " + import);
        return Done();
    }
    if (!ImportIntoPrefix(s_.target.dir, Utf8Text(windowsPath))) {
        notes.push_back("the registry entries are in " + ShowName(file) +
                        "; import them with: " + import);
        return Fail("wine regedit did not import the registry entries");
    }
    // Imported: the file would only register the program again once it is uninstalled.
    unlink(file.c_str());
    return Done();
}
