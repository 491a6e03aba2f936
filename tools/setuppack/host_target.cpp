// Windows paths placed on the host: drive C: of a Wine prefix or the drive folders of a
// plain tree, the prefix's own settings (its temporary folder, its type manager) and whether
// Wine is using it.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "port/cp1252.h"
#include "tools/setuppack/host_install.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/regular_file.h"

// Declared so that WineserverRunning can copy this process's environment into the environment it
// gives wineserver.
extern char** environ;

namespace {

// The name in folder `dir` that is `name` (code page 1252) without regard to case; "".
std::string MatchWithoutCase(const std::string& dir, const std::string& name)
{
    // A folder that cannot be opened gives "", the same result as no match.
    DIR* d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string wanted = FoldedText(name), found;
    while (dirent* e = readdir(d)) {
        char stored[1024];
        // Each entry's name is turned from UTF-8 into code page 1252 before folding; names that do
        // not convert or do not fit the buffer are skipped. The first match readdir returns wins
        // when two names differ only in case.
        if (Cp1252FromUtf8(e->d_name, stored, sizeof stored, 0) && FoldedText(stored) == wanted) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself, not its target; a missing path counts as no link.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A value of a key of a registry file that Wine keeps (user.reg): the lines after the
// "[KEY] stamp" header up to the next blank line; "\\" in values stands for "\".
std::string RegFileValue(const std::string& file, const std::string& key, const std::string& name)
{
    std::string text;
    // An unreadable file leaves the text empty, so every lookup gives "".
    ReadRegularFile(file, REGULAR_FOLLOW_LINK, &text);  // unreadable: no value
    std::istringstream in(text);
    // The header is compared as a prefix at 670, so "[Environment] 1700000000" matches with its
    // stamp while "[Environment\\Sub]" does not.
    std::string line, header = "[" + key + "]";
    bool inKey = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A blank line ends the key's block, so a later value of the same name in another block is
        // not taken.
        if (line.empty()) {
            inKey = false;
            continue;
        }
        if (line[0] == '[') {
            inKey = line.compare(0, header.size(), header) == 0;
            continue;
        }
        // The name is matched exactly as given, with its case and escapes.
        std::string lead = "\"" + name + "\"=";
        if (!inKey || line.compare(0, lead.size(), lead) != 0)
            continue;
        std::string v = line.substr(lead.size());
        const std::string expandable = "str(2):";
        // The expandable-string prefix is dropped so the text reads as a quoted string; its %NAME%
        // parts stay for the caller.
        if (v.compare(0, expandable.size(), expandable) == 0)
            v = v.substr(expandable.size());
        // Data that is not a quoted string, such as "dword:00000001", reads as "".
        if (v.size() < 2 || v.front() != '"' || v.back() != '"')
            return "";
        std::string out;
        for (size_t i = 1; i + 1 < v.size(); i++) {
            if (v[i] == '\\' && i + 2 < v.size())
                i++;
            out += v[i];
        }
        return out;
    }
    return "";
}

}  // namespace

namespace {

// The host path below `path` (a host folder) of the backslash-separated parts of w from
// `at` on, each matched as HostTarget::Resolve matches them.
bool ResolveBelow(std::string path, const std::string& w, size_t at, std::string* host,
                  std::string* problem)
{
    // While every folder so far exists, each part is looked up on disk; after the first missing
    // one, the later parts are appended as given, so a path that is still to be created resolves
    // too.
    bool exists = true;
    // The `<=` lets the part after the last backslash count. Doubled or trailing backslashes give
    // empty parts, which are skipped.
    while (at <= w.size()) {
        size_t end = w.find('\\', at);
        if (end == std::string::npos)
            end = w.size();
        std::string component = w.substr(at, end - at);
        at = end + 1;
        if (component.empty())
            continue;
        // Parts made only of dots ("." or "..") could leave the folder, and a part with "/" would
        // become several host parts; both are refused.
        if (component.find_first_not_of('.') == std::string::npos || component.find('/') !=
                                                                          std::string::npos) {
            *problem = "has a component that names no file";
            return false;
        }
        std::string name = Utf8Text(component);
        if (exists) {
            struct stat st;
            // The exact name is tried first; only when it is missing is the folder searched
            // without regard to case.
            std::string found =
                lstat((path + "/" + name).c_str(), &st) == 0 ? name : MatchWithoutCase(path, component);
            exists = !found.empty();
            if (exists) {
                name = found;
                // A link is refused at every existing part, the last one included.
                if (IsLink(path + "/" + name)) {
                    *problem = "meets a symbolic link at " + ShowName(path + "/" + name) +
                               ", which is not followed";
                    return false;
                }
            }
        }
        path += "/" + name;
    }
    *host = path;
    return true;
}

}  // namespace

bool HostTarget::Resolve(const std::string& w, std::string* host, std::string* problem) const
{
    // The path must start "X:\": "c:\windows" passes, while "C:windows" and "\\server\share" fail.
    if (w.size() < 3 || w[1] != ':' || w[2] != '\\' || !std::isalpha((unsigned char)w[0])) {
        *problem = "is not a full Windows path";
        return false;
    }
    char drive = (char)std::tolower((unsigned char)w[0]);
    // In a plain tree each drive is a folder named by its lower-case letter: "D:\Games" resolves
    // below DIR/d/Games.
    if (form == HOST_WINE_PREFIX && drive != 'c') {
        *problem = "only drive C: of a Wine prefix is written";
        return false;
    }
    return ResolveBelow(dir + (form == HOST_WINE_PREFIX ? "/drive_c" : "/" + std::string(1, drive)),
                        w, 3, host, problem);
}

std::string MenuHostPath(const HostTarget& target, const std::string& group,
                         const std::string& title, std::string* problem)
{
    // With no title the group folder itself is meant; otherwise a .lnk (prefix) or .desktop (plain
    // tree) file inside it.
    const std::string entry = title.empty() ? group : group + "\\" + title;
    std::string host;
    if (target.form == HOST_WINE_PREFIX) {
        // The prefix's user folder is named after the login name from the password database, or
        // "root" when there is none.
        const passwd* pw = getpwuid(getuid());
        const std::string programs = "C:\\users\\" + std::string(pw ? pw->pw_name : "root") +
                                     "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\";
        return target.Resolve(programs + entry + (title.empty() ? "" : ".lnk"), &host, problem)
                   ? host
                   : "";
    }
    // A plain tree: the same rule for the names, below DIR/menu instead of a drive.
    const std::string menu = target.dir + "/" + ROOT_MENU_FOLDER;
    // ResolveBelow checks only the parts below `menu`, so the menu folder itself is checked here.
    if (IsLink(menu)) {
        *problem = "meets a symbolic link at " + ShowName(menu) + ", which is not followed";
        return "";
    }
    return ResolveBelow(menu, entry + (title.empty() ? "" : ".desktop"), 0, &host, problem)
               ? host
               : "";
}

bool MakeHostFolders(const HostTarget& target, const std::string& path, std::string* problem)
{
    // A path with no slash, or not starting with target.dir, is left alone and counts as success.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(0, target.dir.size(), target.dir) != 0)
        return true;
    std::string folder = path.substr(0, slash);
    // Each folder from just below target.dir down to the file's parent is checked in turn: for dir
    // "/t" and path "/t/c/a/b.txt", first /t/c and then /t/c/a.
    for (size_t at = target.dir.size() + 1; at <= folder.size();) {
        size_t end = folder.find('/', at);
        if (end == std::string::npos)
            end = folder.size();
        std::string part = folder.substr(0, end);
        at = end + 1;
        struct stat st;
        // lstat does not follow links, so a link in place of a folder is reported, not walked
        // through.
        if (lstat(part.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            *problem = ShowName(part) + (S_ISLNK(st.st_mode) ? " is a symbolic link, not followed"
                                                              : " is not a folder");
            return false;
        }
        // EEXIST is accepted because the folder may have been made by someone else between lstat
        // and mkdir.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            *problem = ShowName(part) + ": " + Cause(errno);
            return false;
        }
    }
    return true;
}

bool WineserverRunning(const std::string& prefix)
{
    // Any inherited WINEPREFIX is dropped and the given one added, so the question is asked about
    // this prefix only.
    std::string variable = "WINEPREFIX=" + prefix;
    std::vector<char*> env;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "WINEPREFIX=", 11) != 0)
            env.push_back(*e);
    env.push_back(&variable[0]);
    env.push_back(nullptr);
    char program[] = "wineserver", ask[] = "-k0";
    char* argv[] = {program, ask, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its output and error messages are discarded; only the exit status is read.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawnp looks wineserver up on PATH.
    int spawned = posix_spawnp(&pid, program, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;  // no Wine here: nothing can be using the prefix
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a normal exit with status 0 counts as a running server; death by a signal counts as
    // none.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string PrefixTempDirectory(const std::string& prefix)
{
    std::string file = prefix + "/user.reg";
    // TEMP comes from the [Environment] key of the user's registry file.
    std::string temp = RegFileValue(file, "Environment", "TEMP");
    // %NAME% parts come from the session's environment key.
    for (size_t open; (open = temp.find('%')) != std::string::npos;) {
        size_t close = temp.find('%', open + 1);
        if (close == std::string::npos)
            break;
        std::string value =
            RegFileValue(file, "Volatile Environment", temp.substr(open + 1, close - open - 1));
        if (value.empty())
            return "";
        temp.replace(open, close - open + 1, value);
    }
    return temp;
}

std::string PrefixTypeManager(const HostTarget& target, const std::string& windowsDirectory,
                              const std::string& systemDirectory)
{
    std::string path, problem;
    // TYX.INI [Settings] Version names an installed version.
    if (target.Resolve(windowsDirectory + "\\TYX.INI", &path, &problem)) {
        std::string text;
        ReadRegularFile(path, REGULAR_FOLLOW_LINK, &text);  // unreadable: none named
        std::istringstream in(text);
        std::string line;
        bool settings = false;
        while (std::getline(in, line)) {
            while (!line.empty() && std::isspace((unsigned char)line.back()))
                line.pop_back();
            if (!line.empty() && line[0] == '[') {
                settings = FoldedText(line) == "[SETTINGS]";
                continue;
            }
            size_t eq = line.find('=');
            if (settings && eq != std::string::npos && FoldedText(line.substr(0, eq)) == "VERSION")
                return line.substr(eq + 1);
        }
    }
    // A driver without that file: a version the installer tells by the driver's size, which
    // the plan's detection leaves unidentified here.
    for (const std::string& folder : {windowsDirectory, systemDirectory}) {
        struct stat st;
        // The driver is looked for in the Windows folder, then the system folder; stat follows
        // links here. Finding it in neither gives "none".
        if (target.Resolve(folder + "\\TYXSYS.DRV", &path, &problem) &&
            stat(path.c_str(), &st) == 0)
            return "unidentified";
    }
    return "none";
}
