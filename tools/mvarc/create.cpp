// mvarc a. Files are found and checked first (names, counts, sizes, an older set under
// the same name), so that a refusal writes nothing. The data then stream through the
// encoder into volumes with temporary names beside the archive, created exclusively; only
// a complete set is renamed into place, so an older archive survives any failure, and an
// interrupt removes the temporary volumes.
#include "tools/mvarc/create.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "decompressor/encoder/mvenc.h"
#include "port/cp1252.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/common/progress.h"
#include "tools/mvarc/host_paths.h"

namespace fs = std::filesystem;

namespace {

enum {
    EXIT_OK = TOOL_OK,
    EXIT_USAGE = TOOL_USAGE,
    EXIT_DATA = TOOL_FAILED
};
constexpr size_t READ_CHUNK = 256 << 10;

// ---- Messages ----

ProgressBar s_progress;
uint64_t s_packed = 0;  // input bytes read so far

void Message(const std::string& what, const std::string& happened, const std::string& cause = "")
{
    ProgressClear(&s_progress);
    ToolError(what, happened, cause);
}

// Why a host name has no stored form: its first character outside code page 1252.
std::string Unstorable(const std::string& name)
{
    for (size_t i = 0; i < name.size();) {
        unsigned char c = (unsigned char)name[i];
        size_t n = c < 0x80             ? 1
                   : (c & 0xE0) == 0xC0 ? 2
                   : (c & 0xF0) == 0xE0 ? 3
                   : (c & 0xF8) == 0xF0 ? 4
                                        : 0;
        bool whole = n && i + n <= name.size();
        for (size_t k = 1; whole && k < n; k++)
            whole = ((unsigned char)name[i + k] & 0xC0) == 0x80;
        char text[64];
        if (!whole) {
            snprintf(text, sizeof text, "byte 0x%02X is not UTF-8", c);
            return text;
        }
        std::string ch = name.substr(i, n);
        char out[8];
        if (!Cp1252FromUtf8(ch.c_str(), out, sizeof out, 0)) {
            uint32_t cp = n == 1 ? c : c & (0x7F >> n);
            for (size_t k = 1; k < n; k++)
                cp = cp << 6 | ((unsigned char)name[i + k] & 0x3F);
            snprintf(text, sizeof text, "character \"%s\" (U+%04X) is not in Windows-1252",
                     ShowName(ch).c_str(), cp);
            return text;
        }
        i += n;
    }
    return "it does not fit";
}

// ---- Temporary volumes and their clean-up on a signal ----

// Paths of the temporary volumes not yet renamed into place. Changed only while the
// clean-up signals are blocked, so the handler never sees it half changed.
std::vector<std::string> s_temps;

void OnCleanupSignal(int sig)
{
    for (const std::string& t : s_temps)
        unlink(t.c_str());
    signal(sig, SIG_DFL);
    raise(sig);
}

void InstallCleanup() { CatchCleanupSignals(OnCleanupSignal); }

class TempVolumes : public MvVolumeSink {
public:
    explicit TempVolumes(std::string dir) : dir_(std::move(dir)) {}
    ~TempVolumes() override { Discard(); }

    bool StartVolume(unsigned, std::string* error) override
    {
        if (!CloseCurrent(error))
            return false;
        std::string name = dir_ + "/.mvarc-XXXXXX";
        {
            CleanupSignalsHeld held;
            fd_ = mkstemp(name.data());  // exclusive, mode 0600
            if (fd_ >= 0)
                s_temps.push_back(name);
        }
        if (fd_ < 0) {
            *error = ShowName(dir_) + ": cannot create a temporary volume: " + Cause(errno);
            return false;
        }
        return true;
    }

    bool Put(const uint8_t* data, size_t n, std::string* error) override
    {
        while (n > 0) {
            ssize_t w = write(fd_, data, n);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                *error = WriteError(w < 0 ? errno : ENOSPC);
                return false;
            }
            data += w;
            n -= (size_t)w;
        }
        return true;
    }

    // Renames the volumes into place, the first volume last. What stands in their way was
    // checked before the set was written; should a rename fail all the same, the message
    // names the volumes already replaced.
    bool Commit(const std::string& archive, std::string* error)
    {
        if (!CloseCurrent(error))
            return false;
        std::string replaced;
        while (!s_temps.empty()) {
            unsigned number = (unsigned)s_temps.size();
            std::string target = number == 1 ? archive : MvVolumePath(archive, number);
            if (rename(s_temps.back().c_str(), target.c_str()) != 0) {
                *error = ShowName(target) + ": cannot replace it: " + Cause(errno);
                if (!replaced.empty())
                    *error += "; already replaced by the new set: " + replaced;
                return false;
            }
            replaced += (replaced.empty() ? "" : ", ") + ShowName(target);
            CleanupSignalsHeld held;
            s_temps.pop_back();
        }
        return true;
    }

    void Discard()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        CleanupSignalsHeld held;
        for (const std::string& t : s_temps)
            unlink(t.c_str());
        s_temps.clear();
    }

private:
    std::string WriteError(int err) const
    {
        return ShowName(dir_) + ": cannot write a temporary volume: " + Cause(err);
    }

    // Gives the volume in use the mode of a new file and makes it durable before it can
    // be renamed over anything.
    bool CloseCurrent(std::string* error)
    {
        if (fd_ < 0)
            return true;
        mode_t mask = umask(0);
        umask(mask);
        int fd = fd_;
        fd_ = -1;
        bool ok = fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
        int err = errno;
        ok = close(fd) == 0 && ok;
        if (!ok)
            *error = WriteError(err ? err : errno);
        return ok;
    }

    std::string dir_;
    int fd_ = -1;
};

// ---- Inputs ----

struct Input {
    std::string path;  // host path, bytes as given
    MvHeaderEntry entry;
    uint64_t size = 0;
    dev_t dev = 0;
    ino_t ino = 0;
};

// The stored name of a file given on the command line: relative, no "." or ".."
// components, slashes still; converted afterwards.
std::string RelativeName(const fs::path& p)
{
    std::string joined;
    for (const fs::path& part : p.relative_path()) {
        std::string s = part.string();
        if (s.empty() || s == "." || s == "..")
            continue;
        if (!joined.empty())
            joined += '/';
        joined += s;
    }
    return joined;
}

void DosDateTime(time_t t, uint16_t* date, uint16_t* time)
{
    *date = (1 << 5) | 1;  // 1980-01-01 when nothing better is known
    *time = 0;
    struct tm tm;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80 || tm.tm_year > 80 + 127)
        return;
    *date = (uint16_t)(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// False when the run must stop (a name refused, a file that can't be looked at).
bool AddFile(const std::string& path, const std::string& comment, bool skipUnstorable,
             std::vector<Input>* inputs, CreateReport* report)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        Message(path, "cannot read", Cause(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Message(path, "cannot store it", "not a regular file or directory");
        return false;
    }
    Input in;
    in.path = path;
    std::string relative = RelativeName(path);
    if (relative.empty() || !NativeToWindows(relative, &in.entry.name)) {
        std::string why = relative.empty() ? "it has no name to store" : Unstorable(relative);
        if (skipUnstorable) {
            ProgressClear(&s_progress);
            ToolNotice(path, "skipped, the name cannot be stored", why);
            MvHeaderEntry entry;
            entry.name = relative;
            entry.size = (int32_t)std::min<uint64_t>((uint64_t)st.st_size, MV_MAX_MEMBER_SIZE);
            DosDateTime(st.st_mtime, &entry.date, &entry.time);
            report->skipped.push_back({path, entry, why});
            return true;
        }
        Message(path, "the name cannot be stored", why + " (--skip-unstorable skips such files)");
        return false;
    }
    in.entry.comment = comment;
    in.size = (uint64_t)st.st_size;
    if (in.size > MV_MAX_MEMBER_SIZE) {
        Message(path, "cannot store it", "larger than a member can be (2 GiB - 1 bytes)");
        return false;
    }
    in.entry.size = (int32_t)in.size;
    in.dev = st.st_dev;
    in.ino = st.st_ino;
    DosDateTime(st.st_mtime, &in.entry.date, &in.entry.time);
    inputs->push_back(std::move(in));
    return true;
}

bool Collect(const CreateOptions& o, const std::string& comment, std::vector<Input>* inputs,
             CreateReport* report)
{
    for (const std::string& a : o.inputs) {
        std::error_code ec;
        if (!fs::is_directory(a, ec)) {
            if (!AddFile(a, comment, o.skipUnstorable, inputs, report))
                return false;
            continue;
        }
        std::vector<std::string> files;
        for (auto it = fs::recursive_directory_iterator(a, ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            std::error_code kind;
            if (it->is_regular_file(kind))
                files.push_back(it->path().string());
        }
        if (ec) {
            Message(a, "cannot read the directory", Cause(ec.value()));
            return false;
        }
        std::sort(files.begin(), files.end());
        for (const std::string& f : files)
            if (!AddFile(f, comment, o.skipUnstorable, inputs, report))
                return false;
    }
    return true;
}

// Continuation volumes that exist from number `from` on, in a row.
std::vector<std::string> VolumesFrom(const std::string& archive, unsigned from)
{
    std::vector<std::string> found;
    struct stat st;
    for (unsigned v = from; v <= MV_MAX_VOLUMES; v++) {
        std::string p = MvVolumePath(archive, v);
        if (lstat(p.c_str(), &st) != 0)
            break;
        found.push_back(p);
    }
    return found;
}

void RefuseOldVolumes(const std::string& archive, const std::vector<std::string>& old)
{
    std::string names;
    for (size_t i = 0; i < old.size() && i < 5; i++)
        names += (i ? ", " : "") + ShowName(old[i]);
    if (old.size() > 5)
        names += " and " + Thousands(old.size() - 5) + " more";
    Message(archive, "later volumes of an older set would be read after the new one",
            names + " (remove them, or pass --remove-old-volumes)");
}

// Streams one input file into the encoder and the volumes.
bool PackFile(const Input& in, MvEncoder* encoder, MvVolumeSplitter* split,
              std::vector<uint8_t>* buffer, std::string* error)
{
    int fd = open(in.path.c_str(), O_RDONLY);
    if (fd < 0) {
        *error = ShowName(in.path) + ": cannot read: " + Cause(errno);
        return false;
    }
    encoder->BeginMember(in.size);
    uint64_t got = 0;
    bool ok = true;
    for (;;) {
        ssize_t r = read(fd, buffer->data(), buffer->size());
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *error = ShowName(in.path) + ": cannot read: " + Cause(errno);
            ok = false;
            break;
        }
        if (r == 0)
            break;
        if (got + (uint64_t)r > in.size) {
            got += (uint64_t)r;
            break;
        }
        got += (uint64_t)r;
        encoder->Write(buffer->data(), (size_t)r);
        std::vector<uint8_t>& out = encoder->Output();
        if (!split->Write(out.data(), out.size(), error)) {
            ok = false;
            break;
        }
        out.clear();
        s_packed += (uint64_t)r;
        ProgressUpdate(&s_progress, s_packed);
    }
    close(fd);
    if (ok && got != in.size) {
        *error = ShowName(in.path) + ": changed while it was read: " + Thousands(in.size) +
                 " bytes expected";
        ok = false;
    }
    if (ok)
        encoder->EndMember();
    return ok;
}

// The archive and every later volume of an older set under its name, as the one rule of
// the tools has them: no link, folder or device is replaced, nor a read-only archive
// without -o. False after saying why.
bool TargetsReplaceable(const CreateOptions& o)
{
    OutputRules rules;
    rules.policy = o.policy;
    std::vector<std::string> targets = VolumesFrom(o.archive, 2);
    targets.insert(targets.begin(), o.archive);
    for (const std::string& t : targets) {
        OutputProblem problem;
        if (OutputCheckPath(t, rules, &problem) != OUTPUT_READY) {
            Message(t, problem.happened, problem.cause);
            return false;
        }
    }
    return true;
}

// Whether an input is the archive being created, or a volume of an older set under its name.
bool StoresItself(const CreateOptions& o, const std::vector<Input>& inputs)
{
    std::vector<std::string> existing = VolumesFrom(o.archive, 2);
    existing.insert(existing.begin(), o.archive);
    struct stat st;
    for (const std::string& e : existing)
        if (stat(e.c_str(), &st) == 0)
            for (const Input& in : inputs)
                if (in.dev == st.st_dev && in.ino == st.st_ino) {
                    Message(in.path, "cannot store it", "it is the archive being created");
                    return true;
                }
    return false;
}

// Everything that can refuse the archive before it is begun: EXIT_OK, or the exit code
// after a message.
int CheckBeforeWriting(const CreateOptions& o, const std::vector<Input>& inputs,
                       const std::vector<MvHeaderEntry>& entries, size_t headerBytes)
{
    std::string error;
    if (!MvCheckEntries(entries, o.windowBits, &error)) {
        Message(o.archive, "cannot create it", error);
        return EXIT_DATA;
    }
    struct stat st;
    if (stat(o.archive.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        Message(o.archive, "cannot create it", "a directory has that name");
        return EXIT_USAGE;
    }
    if (StoresItself(o, inputs))
        return EXIT_USAGE;
    if (!TargetsReplaceable(o))
        return EXIT_DATA;
    const uint64_t smallestStream = 3;  // the end of the code and its padding
    if (MvMinimumVolumes(headerBytes + smallestStream, o.volumeSize) > MV_MAX_VOLUMES) {
        Message(o.archive, "cannot create it",
                "the set needs more than 65,535 volumes, more than the format can number; "
                "choose a larger volume size");
        return EXIT_DATA;
    }
    std::vector<std::string> older = VolumesFrom(o.archive, 2);
    if (o.volumeSize == 0 && !older.empty() && !o.removeOldVolumes) {
        RefuseOldVolumes(o.archive, older);
        return EXIT_USAGE;
    }
    return EXIT_OK;
}

// The header, then every input's data through one encoder, into the split volumes.
bool EncodeAll(const CreateOptions& o, const std::vector<Input>& inputs,
               const std::vector<uint8_t>& header, MvVolumeSplitter* split, std::string* error)
{
    MvEncoder encoder(o.windowBits, o.best ? MvEncoderOptions::Best() : MvEncoderOptions());
    std::vector<uint8_t> buffer(READ_CHUNK);
    bool ok = split->Write(header.data(), header.size(), error);
    for (size_t i = 0; ok && i < inputs.size(); i++)
        ok = PackFile(inputs[i], &encoder, split, &buffer, error);
    if (ok) {
        encoder.Finish();
        ok = split->Write(encoder.Output().data(), encoder.Output().size(), error);
    }
    return ok;
}

// Writes the set under temporary names and gives it the archive's name once complete.
int WriteArchive(const CreateOptions& o, const std::vector<Input>& inputs,
                 const std::vector<uint8_t>& header, CreateReport* report)
{
    std::string dir = fs::path(o.archive).parent_path().string(), error;
    TempVolumes temps(dir.empty() ? "." : dir);
    MvVolumeSplitter split(o.volumeSize, &temps);
    InstallCleanup();
    uint64_t total = 0;
    for (const Input& in : inputs)
        total += in.size;
    ProgressStart(&s_progress, o.archive, total);
    if (!EncodeAll(o, inputs, header, &split, &error)) {
        temps.Discard();
        ProgressEnd(&s_progress);
        fprintf(stderr, "%s: %s\n", g_tool.name, error.c_str());
        Message(o.archive, "not created", "nothing under its name was changed");
        return EXIT_DATA;
    }
    std::vector<std::string> old = VolumesFrom(o.archive, split.Volumes() + 1);
    if (!old.empty() && !o.removeOldVolumes) {
        temps.Discard();
        RefuseOldVolumes(o.archive, old);
        return EXIT_USAGE;
    }
    if (!temps.Commit(o.archive, &error)) {
        temps.Discard();
        Message(o.archive, "not created", error);
        return EXIT_DATA;
    }
    for (const std::string& v : old)
        if (unlink(v.c_str()) != 0)
            Message(v, "cannot remove the older volume", Cause(errno));
    ProgressEnd(&s_progress);
    for (const Input& in : inputs)
        report->stored.push_back({in.path, in.entry, ""});
    report->bytes = split.Bytes();
    unsigned volumes = split.Volumes();
    ToolSummary("Created " + o.archive + ": " + Counted(inputs.size(), "member", "members") + ", " +
                Counted(volumes, "volume", "volumes") + " (" + Thousands(total) + " \u2192 " +
                Thousands(split.Bytes()) + " bytes)");
    return EXIT_OK;
}

}  // namespace

int CreateArchive(const CreateOptions& o, CreateReport* report)
{
    if (o.archive.empty()) {
        Message("ARCHIVE", "cannot create it", "no name");
        return EXIT_USAGE;
    }
    std::string comment;
    if (!TextToWindows(o.comment, &comment)) {
        Message("the comment", "cannot be stored", Unstorable(o.comment));
        return EXIT_USAGE;
    }
    std::vector<Input> inputs;
    if (!Collect(o, comment, &inputs, report))
        return EXIT_DATA;
    std::vector<MvHeaderEntry> entries;
    for (const Input& in : inputs)
        entries.push_back(in.entry);
    std::vector<uint8_t> header = MvWriteHeader(entries, o.windowBits);
    if (int code = CheckBeforeWriting(o, inputs, entries, header.size()))
        return code;
    return WriteArchive(o, inputs, header, report);
}
