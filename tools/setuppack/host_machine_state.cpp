// The machine's state in a Wine prefix or a plain folder tree, as the installation record
// and the undo read it, and the record of setuppack install.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "port/cp1252.h"
#include "port/file_port.h"
#include "setup/core/dos_time.h"
#include "setup/core/ini_file.h"
#include "tools/common/safe_output.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/regular_file.h"
#include "tools/setuppack/host_undo.h"
#include "tools/setuppack/host_registry.h"

namespace {

// The registry roots a prefix keeps, with the file and the path in it.
struct RegistryRoot {
    // root is the upper-case name a folded key is compared with, file is the prefix's file that
    // holds it, and prefix is the path in that file under which the root's subkeys sit.
    const char* root;
    const char* file;
    const char* prefix;
};
// HKEY_CLASSES_ROOT lives in system.reg under Software\Classes, while the other two map to the top
// of their file. A key under any other root finds no file.
const RegistryRoot RegistryRoots[] = {
    {"HKEY_CLASSES_ROOT", "system.reg", "Software\\Classes"},
    {"HKEY_LOCAL_MACHINE", "system.reg", ""},
    {"HKEY_CURRENT_USER", "user.reg", ""},
};

// Strips only spaces and tabs. All-blank text gives "".
std::string Trimmed(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

// A regular file's bytes, never through a link, never waiting on a named pipe.
bool ReadRegular(const std::string& host, std::string* text)
{
    return ReadRegularFile(host, REGULAR_NO_LINK, text);
}

// The INI file's text read as the profile functions read it (missing: empty).
bool IniFileEntry(const std::string& text, const std::string& section, const std::string& key,
                  std::string* value, bool* sectionFound)
{
    // Parses with IniFile. sectionFound is set when any section name matches case-blind, and the
    // first key whose folded, trimmed name matches supplies the value. The entries are fetched
    // with section as given.
    IniFile ini;
    IniFileFromText(&ini, text.data(), text.size());
    *sectionFound = false;
    for (const std::string& name : IniFileSections(&ini))
        *sectionFound |= FoldedText(name) == FoldedText(Trimmed(section));
    bool found = false;
    for (const auto& kv : IniFileEntries(&ini, section.c_str()))
        if (!found && FoldedText(kv.first) == FoldedText(Trimmed(key))) {
            *value = kv.second;
            found = true;
        }
    IniFileFree(&ini);
    return found;
}

}  // namespace

// Makes the no-link read available outside this file.
bool ReadHostRegular(const std::string& host, std::string* text) { return ReadRegular(host, text); }

// The state of a host path, never through a link.
static FileState HostFileState(const std::string& host)
{
    // A path lstat cannot see gives the default FileState. Otherwise PortFileState gets whether
    // the path is a folder and a reader for its bytes that refuses links.
    struct stat st;
    if (lstat(host.c_str(), &st) != 0)
        return FileState();
    return PortFileState(host, S_ISDIR(st.st_mode),
                         [&](std::string* data) { return ReadRegular(host, data); });
}

FileState HostMachineState::File(const std::string& path)
{
    std::string host, why;
    if (!target_.Resolve(path, &host, &why)) {
        // A link where the path goes: there, and like nothing recorded.
        FileState s;
        // The reason text is searched for "link" to tell that case apart; any other Resolve
        // failure leaves exists false.
        s.exists = why.find("link") != std::string::npos;
        s.size = -1;
        return s;
    }
    return HostFileState(host);
}

std::vector<std::string> HostMachineState::Folder(const std::string& path)
{
    std::vector<std::string> names;
    std::string host, why;
    if (!target_.Resolve(path, &host, &why))
        return names;
    DIR* d = opendir(host.c_str());
    if (!d)
        return names;
    // Names are converted from the host's UTF-8 back to code page 1252, and one for which
    // Cp1252FromUtf8 fails into the 1024-byte buffer is left out. A path that does not resolve or
    // open gives an empty list.
    while (dirent* e = readdir(d)) {
        char stored[1024];
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            Cp1252FromUtf8(e->d_name, stored, sizeof stored, 0))
            names.push_back(stored);
    }
    closedir(d);
    return names;
}

bool HostMachineState::KeepCopy(const std::string& path, const std::string& copy)
{
    std::string from, to, why;
    // Resolves both paths, makes the copy's folders, then copies bytes, times and attributes. Each
    // step short-circuits the next, and the reason goes nowhere.
    return target_.Resolve(path, &from, &why) && target_.Resolve(copy, &to, &why) &&
           MakeHostFolders(target_, to, &why) && CopyHostFile(from, to, &why);
}

std::string HostMachineState::MappedKey(const std::string& file, const std::string& section) const
{
    return WineWinIniKey(target_, windows_, file, section);
}

bool HostMachineState::IniValue(const std::string& file, const std::string& section,
                                const std::string& key, std::string* value)
{
    // A WIN.INI section Wine keeps in the registry is read as a registry value; any other section
    // is read from the file's text.
    std::string mapped = MappedKey(file, section);
    if (!mapped.empty())
        return RegistryValue(mapped, key, value);
    std::string text;
    bool found = false;
    return ReadText(file, &text) && IniFileEntry(text, section, key, value, &found);
}

bool HostMachineState::IniSection(const std::string& file, const std::string& section)
{
    std::string mapped = MappedKey(file, section);
    if (!mapped.empty())
        return RegistryKey(mapped);
    std::string text, value;
    bool found = false;
    // The comma expression discards the key result and yields sectionFound, so a section with no
    // keys still counts as present. An unreadable file gives false.
    return ReadText(file, &text) && (IniFileEntry(text, section, "", &value, &found), found);
}

bool HostMachineState::ReadText(const std::string& path, std::string* text)
{
    std::string host, why;
    return target_.Resolve(path, &host, &why) && ReadRegular(host, text);
}

bool HostMachineState::RegistryFile(const std::string& key, std::string* file,
                                    std::string* name, bool* regedit4) const
{
    *regedit4 = target_.form == HOST_ROOT;
    if (*regedit4) {
        *file = StorePath(STORE_REGISTRY);
        *name = key;
        return true;
    }
    for (const RegistryRoot& r : RegistryRoots) {
        const std::string root = r.root;
        // Only the root part is folded, so any case of the root matches. The next character must
        // be a backslash, so HKEY_CURRENT_USERX is no match.
        if (FoldedText(key.substr(0, root.size())) != root ||
            (key.size() > root.size() && key[root.size()] != '\\'))
            continue;
        std::string rest = key.size() > root.size() ? key.substr(root.size() + 1) : "";
        *file = target_.dir + "/" + r.file;
        *name = std::string(r.prefix) + (rest.empty() || !*r.prefix ? "" : "\\") + rest;
        return true;
    }
    return false;
}

bool HostMachineState::RegistryKey(const std::string& key)
{
    std::string file, name, text;
    bool regedit4;
    // The file must read as a regular file. The test then follows its format: Reg4KeyThere for the
    // plain tree's file, RegTextKeyThere for Wine's.
    return RegistryFile(key, &file, &name, &regedit4) && ReadRegular(file, &text) &&
           (regedit4 ? Reg4KeyThere(text, name) : RegTextKeyThere(text, name));
}

bool HostMachineState::RegistryValue(const std::string& key, const std::string& valueName,
                                     std::string* value, std::string* type)
{
    std::string file, name, text;
    bool regedit4;
    return RegistryFile(key, &file, &name, &regedit4) && ReadRegular(file, &text) &&
           (regedit4 ? Reg4Value(text, name, valueName, value, type)
                     : RegTextValue(text, name, valueName, value, type));
}

std::string HostMachineState::MenuPath(const std::string& group, const std::string& title) const
{
    std::string why;
    return MenuHostPath(target_, group, title, &why);
}

bool HostMachineState::ProgmanGroup(const std::string& group)
{
    struct stat st;
    std::string path = MenuPath(group, "");
    // A group exists only as a real directory; lstat keeps a link to one from counting.
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileState HostMachineState::ProgmanItem(const std::string& group, const std::string& title)
{
    std::string path = MenuPath(group, title);
    FileState s = path.empty() ? FileState() : HostFileState(path);
    // A folder where the item's file should be counts as no item.
    return s.folder ? FileState() : s;
}

std::string HostMachineState::StorePath(MachineStore store) const
{
    // Only a plain tree has stores. The empty path of a prefix counts as present in Store and as
    // missing in StoreFile.
    if (target_.form != HOST_ROOT)
        return "";
    return target_.dir + (store == STORE_REGISTRY ? "/" + std::string(ROOT_REGISTRY_FILE)
                                                  : "/" + std::string(ROOT_MENU_FOLDER));
}

FileState HostMachineState::StoreFile(MachineStore store)
{
    // Only the registry store is a file; the menu store always gives the default state.
    const std::string path = store == STORE_REGISTRY ? StorePath(store) : "";
    const FileState s = path.empty() ? FileState() : HostFileState(path);
    return s.folder ? FileState() : s;
}

bool HostMachineState::Store(MachineStore store)
{
    struct stat st;
    const std::string path = StorePath(store);
    // True when there is no store to look for, or when something of any kind stands at the path.
    return path.empty() || lstat(path.c_str(), &st) == 0;
}

bool WriteHostFile(const std::string& host, const std::string& data, int attributes,
                   const struct timespec* times, std::string* problem, const std::string& dosDate)
{
    uint16_t date, time;
    // Explicit times win. The DOS date text is parsed only when none are given, and an unparsable
    // text sets no date.
    const bool dated = !times && DosStampFromText(dosDate.c_str(), &date, &time);
    OutputRules rules;
    rules.policy = OVERWRITE_ALWAYS;
    OutputProblem p;
    SafeOutput out;
    if (OutputBeginPath(&out, host, rules, &p) != OUTPUT_READY) {
        *problem = ShowName(host) + ": " + p.happened + ": " + p.cause;
        return false;
    }
    // The comma expressions fill in p and then yield true, so a failed time setting joins the
    // write and commit failures in one path that abandons the output.
    if (!OutputWrite(&out, data.data(), data.size(), &p) ||
        (times && futimens(out.fd, times) != 0 &&
         (p.happened = "cannot set its time", p.cause = Cause(errno), true)) ||
        (dated && !PortSetDosTime((PortHandle)out.fd, date, time) &&
         (p.happened = "cannot set its time", p.cause = Cause(errno), true)) ||
        !OutputCommit(&out, false, &p)) {
        OutputAbandon(&out);
        *problem = ShowName(host) + ": " + p.happened + ": " + p.cause;
        return false;
    }
    // The attributes are applied by path once the file is committed. This call's result does not
    // affect the return.
    PortSetAttributes(host.c_str(), (unsigned)attributes);
    return true;
}

bool CopyHostFile(const std::string& from, const std::string& to, std::string* problem)
{
    std::string data;
    struct stat st;
    // lstat supplies the times without following a link. The copy keeps the access and
    // modification times and the source's attributes, using 0 when those cannot be read.
    if (lstat(from.c_str(), &st) != 0 || !ReadRegular(from, &data)) {
        *problem = ShowName(from) + ": " + Cause(errno);
        return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    int attributes = PortGetAttributes(from.c_str());
    return WriteHostFile(to, data, attributes < 0 ? 0 : attributes, times, problem);
}

// ---- the record of setuppack install ----

// The end of the last whole line of the file open as fd, of size bytes.
static off_t WholeLinesEnd(int fd, off_t size)
{
    // Steps back until the byte before is a newline or a read fails. Worked: "a\nbc" (4 bytes)
    // gives 2, a file ending in a newline keeps its size, and one with no newline gives 0.
    char c = '\n';
    while (size > 0 && pread(fd, &c, 1, size - 1) == 1 && c != '\n')
        size--;
    return size;
}

bool AppendRecordLine(const std::string& host, const std::string& line, std::string* problem)
{
    // Opens without creating, refusing links and anything that is not a regular file.
    int fd = open(host.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = ShowName(host) + ": " + (fd < 0 ? Cause(errno) : "not a regular file");
        if (fd >= 0)
            close(fd);
        return false;
    }
    const off_t end = WholeLinesEnd(fd, st.st_size);
    // A cut last line is truncated off first. O_APPEND then writes at the new end, and the line is
    // synced.
    bool ok = (end == st.st_size || ftruncate(fd, end) == 0) &&
              write(fd, line.data(), line.size()) == (ssize_t)line.size() && fsync(fd) == 0;
    if (!ok) {
        *problem = ShowName(host) + ": " + Cause(errno);
        // On failure the file is cut back to its whole lines, removing a partial write; the
        // problem says when even that fails.
        if (ftruncate(fd, end) != 0)
            *problem += " (a part of the line stays)";
    }
    close(fd);
    return ok;
}

namespace {

// INSTALL.LOG, opened on the first line (its folders made then) for appending, never
// through a link, each line synced before the next action starts. A record that a stopped
// run left cut in its last line loses that line first; a line that cannot be written whole
// is taken out again, and a header that cannot be written takes the file and the folders
// it made along, so that nothing is left changed.
class HostRecordSink : public RecordSink {
public:
    HostRecordSink(const HostTarget& target) : target_(target) {}
    ~HostRecordSink() override
    {
        if (fd_ >= 0)
            close(fd_);
    }
    std::string path, problem;  // the record's Windows path; why it cannot be written

    bool Append(const std::string& line) override
    {
        // The first call opens the file. size_ holds the synced length that TakeBack cuts a failed
        // line back to.
        const bool first = fd_ < 0;
        // An interrupt while the header's folders stand without the header would leave them
        // with no record to undo them by: it waits until the header is on the disk.
        std::optional<CleanupSignalsHeld> held;
        // held lives until Append returns, so signals stay held through Open and the header's
        // write and sync.
        if (first)
            held.emplace();
        if (first && !Open())
            return false;
        // Loops over partial writes and retries on EINTR. A zero or failed write takes the line
        // back.
        for (size_t done = 0; done < line.size();) {
            ssize_t n = write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return TakeBack(first);
            done += (size_t)n;
        }
        if (fsync(fd_) != 0)
            return TakeBack(first);
        size_ += (off_t)line.size();
        return true;
    }

private:
    bool Open()
    {
        std::string why;
        // Resolves, notes the missing folders, makes them, opens or creates the file, then drops a
        // cut line. Any failure once the folders exist goes through TakeBack(true).
        if (!target_.Resolve(path, &host_, &why)) {
            problem = Utf8Text(path) + " " + why;
            return false;
        }
        // The folders missing above the record, the innermost last.
        for (std::string f = host_.substr(0, host_.rfind('/')); f.size() > target_.dir.size();
             f = f.substr(0, f.rfind('/'))) {
            struct stat st;
            if (lstat(f.c_str(), &st) == 0)
                break;
            made_.insert(made_.begin(), f);
        }
        if (!MakeHostFolders(target_, host_, &why)) {
            problem = Utf8Text(path) + " " + why;
            return false;
        }
        struct stat st;
        // Checked before the open, so TakeBack unlinks only a file this run created.
        created_ = lstat(host_.c_str(), &st) != 0;
        fd_ = open(host_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            problem = ShowName(host_) + ": " +
                      (fd_ < 0 ? Cause(errno) : std::string("not a regular file"));
            return TakeBack(true);
        }
        size_ = st.st_size;
        // A failed truncation of the cut line undoes the opening like any other failure.
        return DropCutLine() || TakeBack(true);
    }
    // A cut line goes before this run's lines follow.
    bool DropCutLine()
    {
        const off_t end = WholeLinesEnd(fd_, size_);
        if (end == size_ || ftruncate(fd_, end) == 0) {
            size_ = end;
            return true;
        }
        problem = ShowName(host_) + ": " + Cause(errno);
        return false;
    }
    // A line not written whole taken out; after a header, what its writing made.
    bool TakeBack(bool header)
    {
        // Keeps a problem already set, such as Open's; otherwise it takes errno from the failed
        // call.
        if (problem.empty())
            problem = ShowName(host_) + ": " + Cause(errno);
        if (fd_ >= 0 && ftruncate(fd_, size_) != 0)
            problem += " (a part of the line stays)";
        // A failure after the header leaves the file open with its whole lines.
        if (!header)
            return false;
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        // The file is removed only when this run created it and it stays empty. Folders go
        // innermost first, and rmdir leaves any folder that is no longer empty.
        if (created_ && size_ == 0)
            unlink(host_.c_str());
        for (auto f = made_.rbegin(); f != made_.rend(); ++f)
            rmdir(f->c_str());
        return false;
    }
    HostTarget target_;
    std::string host_;
    std::vector<std::string> made_;  // folders the record's opening made, outermost first
    bool created_ = false;
    off_t size_ = 0;
    int fd_ = -1;
};

}  // namespace

struct HostRecorder::Parts {
    // state and sink are declared before recording, so both exist when recording receives their
    // addresses.
    Parts(const HostSettings& s, PlanExecutor* inner)
        : state(s.target, s.windowsDirectory), sink(s.target), recording(inner, &state, &sink),
          run(s.run), record(s.record)
    {
    }
    HostMachineState state;
    HostRecordSink sink;
    RecordingExecutor recording;
    RecordRun run;
    std::string record;
};

HostRecorder::HostRecorder(const HostSettings& settings, PlanExecutor* inner)
    : parts_(new Parts(settings, inner))
{
}

HostRecorder::~HostRecorder() = default;

bool HostRecorder::Begin(const Plan& plan, std::string* problem)
{
    // A continued record keeps its own path; otherwise RecordPathFor derives one from the plan's
    // destination.
    const std::string record = parts_->record.empty() ? RecordPathFor(plan.destination) : parts_->record;
    parts_->sink.path = record;
    parts_->recording.run = parts_->run;
    if (parts_->recording.run.by.empty())
        parts_->recording.run.by = "setuppack install";
    parts_->recording.run.temporaries = OutputTemporaryStart();
    // continues stays "" for a fresh installation.
    parts_->recording.continues = parts_->record;
    if (parts_->recording.Begin(plan))
        return true;
    *problem = parts_->sink.problem.empty() ? "the destination is no full path"
                                            : parts_->sink.problem;
    return false;
}

bool HostRecorder::Failed() const { return parts_->recording.recordFailed(); }
std::string HostRecorder::Problem() const { return parts_->sink.problem; }
const std::string& HostRecorder::Untried() const { return parts_->recording.untried(); }
const std::string& HostRecorder::Path() const { return parts_->sink.path; }

bool HostRecorder::CarryWrite(const std::string& kind, const std::string& path,
                              const std::function<bool()>& write)
{
    return parts_->recording.CarryWrite(kind, path, write);
}

// CarryOutPlan should be given this executor, so each action runs through the RecordingExecutor
// built from the inner executor, the state and the sink.
PlanExecutor* HostRecorder::executor() { return &parts_->recording; }
