// The builder: setup's program image, then a payload of every file the install script
// names, packed as the script says, plus the script itself.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "codec/implode.h"
#include "port/file_port.h"
#include "setup/core/formats/dos_time.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/payload.h"
#include "setup/core/formats/payload_writer.h"
#include "setup/core/formats/script.h"
#include "tools/common/inputs.h"
#include "tools/common/json_lines.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"
#include "tools/common/progress.h"
#include "tools/setuppack/setuppack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned DICTIONARY = 4096;
constexpr uint64_t MEMBER_SIZE_LIMIT = 0x7FFFFFFF;  // 2 GiB - 1

struct Member {
    PayloadEntry entry;
    std::string source;  // host path the data came from
    uint16_t packing;
    int64_t scriptSize;         // the file's size as the script gives it, -1 for none
    std::string where;          // the script entry that named it first
    std::vector<uint8_t> data;  // as stored in the payload
};

struct Collect {
    const BuildOptions* options;
    std::map<std::string, std::string> folder;  // upper-cased name -> host path
    std::vector<Member> members;
    std::string errorWhat, error;  // the first problem met
};

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
}

// A member's stamp: the file's DOS date, time and attributes as the file port sees them,
// and the time value setup will compare an installed file's stamp with.
bool StampFrom(const std::string& path, PayloadEntry* e)
{
    int attributes = PortGetAttributes(path.c_str());
    PortHandle h = attributes < 0 ? PORT_NO_HANDLE : PortOpenRead(path.c_str());
    if (h == PORT_NO_HANDLE) {
        ToolError(path, "cannot open", Cause(errno));
        return false;
    }
    int ok = PortGetDosTime(h, &e->dosDate, &e->dosTime);
    PortClose(h);
    if (!ok) {
        ToolError(path, "cannot be stored", "its date is before 1980 (no DOS date)");
        return false;
    }
    e->attributes = (uint16_t)(attributes & (PORT_ATTR_READONLY | PORT_ATTR_HIDDEN |
                                             PORT_ATTR_SYSTEM | PORT_ATTR_ARCHIVE));
    e->time = DosTimeToSeconds(e->dosDate, e->dosTime);
    return true;
}

// How a member is stored: "A" packs in text mode, every other letter but "N" in binary.
int StoredForm(uint16_t packing)
{
    return packing == PACKING_STORED ? -1 : packing == PACKING_TEXT ? IMPLODE_TEXT : IMPLODE_BINARY;
}

bool AddMember(Collect* c, const std::string& memberName, const std::string& source,
               uint16_t packing, const std::string& where, int64_t scriptSize)
{
    for (const Member& m : c->members) {
        if (memberName != m.entry.name)
            continue;
        if (m.source == source && StoredForm(m.packing) == StoredForm(packing))
            return true;  // named again by another entry: one copy serves both
        c->errorWhat = where;
        c->error = "member " + memberName + " would hold " + ShowName(source) +
                   " but already holds " + ShowName(m.source);
        return false;
    }
    if (!PayloadValidName(memberName.c_str())) {
        c->errorWhat = where;
        c->error = ShowName(memberName) + " is not an 8.3 file name";
        return false;
    }
    Member m{};
    std::strcpy(m.entry.name, memberName.c_str());
    m.source = source;
    m.scriptSize = scriptSize;
    m.where = where;
    m.packing = packing;
    c->members.push_back(m);
    return true;
}

int OnScriptMember(void* context, const ScriptMember* sm)
{
    Collect* c = static_cast<Collect*>(context);
    std::string where =
        c->options->script + ": [" + ScriptSectionNames[sm->section] + "] " + sm->key;
    if (!sm->valid) {
        c->errorWhat = where + "=" + sm->value;
        c->error = "not a file entry (disk,name,size,packing,destination)";
        return 0;
    }
    std::string fileName = Upper(sm->entry.fileName);
    std::string source;
    if (sm->section == SECTION_INSTALLPGM && fileName == "SETUP.EXE") {
        source = c->options->image;
    } else {
        auto it = c->folder.find(fileName);
        if (it == c->folder.end()) {
            c->errorWhat = where;
            c->error = ShowName(sm->entry.fileName) + " is not in " + ShowName(c->options->files);
            return 0;
        }
        source = it->second;
    }
    return AddMember(c, Upper(sm->member), source, sm->entry.packing, where, sm->entry.size);
}

struct PackStreams {
    const std::vector<uint8_t>* in;
    size_t pos;
    std::vector<uint8_t>* out;
};

unsigned PackRead(uint8_t* buffer, unsigned size, void* context)
{
    auto* s = static_cast<PackStreams*>(context);
    size_t n = std::min<size_t>(size, s->in->size() - s->pos);
    std::memcpy(buffer, s->in->data() + s->pos, n);
    s->pos += n;
    return (unsigned)n;
}

unsigned PackWrite(const uint8_t* buffer, unsigned size, void* context)
{
    auto* s = static_cast<PackStreams*>(context);
    s->out->insert(s->out->end(), buffer, buffer + size);
    return size;
}

size_t CountSignatures(const std::vector<uint8_t>& image)
{
    size_t count = 0;
    const uint8_t* p = image.data();
    const uint8_t* end = p + image.size();
    while (end - p >= PAYLOAD_SIGNATURE_SIZE) {
        p = static_cast<const uint8_t*>(std::memchr(p, '~', (size_t)(end - p)));
        if (!p || end - p < PAYLOAD_SIGNATURE_SIZE)
            break;
        count += std::memcmp(p, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE) == 0;
        p++;
    }
    return count;
}

ProgressBar g_bar;

int Fail(const std::string& what, const std::string& happened, const std::string& cause = "")
{
    ProgressEnd(&g_bar);
    ToolError(what, happened, cause);
    return TOOL_FAILED;
}

// The members the script names, its own UNPACK.INI last: TOOL_OK, or the exit code after
// a message.
int CollectMembers(const BuildOptions& options, Collect* c)
{
    c->options = &options;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(options.files, ec))
        if (f.is_regular_file(ec))
            c->folder.emplace(Upper(f.path().filename().string()), f.path().string());
    if (ec)
        return Fail(options.files, "cannot list", Cause(ec.value()));

    std::vector<uint8_t> scriptText;
    if (!ReadWholeFile(options.script, &scriptText))
        return Fail(options.script, "cannot read", Cause(errno));
    IniFile ini;
    if (!IniFileFromText(&ini, reinterpret_cast<const char*>(scriptText.data()), scriptText.size()))
        return Fail(options.script, "cannot read", "out of memory");
    ScriptReader reader = IniFileReader(&ini);
    ForEachScriptMember(&reader, OnScriptMember, c);
    IniFileFree(&ini);
    if (!c->error.empty())
        return Fail(c->errorWhat, c->error);
    if (!AddMember(c, SCRIPT_FILE_NAME, options.script, PACKING_STORED, options.script, -1))
        return Fail(c->errorWhat, c->error);
    if (c->members.size() > (size_t)PAYLOAD_MAX_MEMBERS)
        return Fail(options.script, "too many members",
                    "names " + std::to_string(c->members.size()) +
                        " payload members; a payload holds at most " +
                        std::to_string(PAYLOAD_MAX_MEMBERS));
    return TOOL_OK;
}

// The inputs that the output must never replace, each member's source checked on the way.
int ProtectInputs(const BuildOptions& options, const Collect& c, OutputRules* rules)
{
    // Every limit is checked before the output is begun, and no input is replaced.
    for (const std::string& input : {options.image, options.script}) {
        FileId id;
        if (FileIdOf(input, &id))
            rules->inputs.push_back(id);
    }
    for (const Member& m : c.members) {
        struct stat st;
        if (stat(m.source.c_str(), &st) != 0)
            return Fail(m.source, "cannot open", Cause(errno));
        if (m.packing == PACKING_STORED && (uint64_t)st.st_size > MEMBER_SIZE_LIMIT)
            return Fail(m.source, "too large", "a payload member holds at most 2 GiB - 1 bytes");
        rules->inputs.push_back(FileId{st.st_dev, st.st_ino});
    }
    return TOOL_OK;
}

// Reads, stamps and packs every member; the bytes read in *sourceBytes.
int PackMembers(const BuildOptions& options, const std::vector<uint8_t>& image, Collect* c,
                uint64_t* sourceBytes)
{
    ProgressStart(&g_bar, options.output, c->members.size());
    for (Member& m : c->members) {
        ProgressUpdate(&g_bar, (uint64_t)(&m - c->members.data()));
        if (!StampFrom(m.source, &m.entry))
            return Fail(m.source, "not stored");
        std::vector<uint8_t> raw;
        if (m.source == options.image)
            raw = image;
        else if (!ReadWholeFile(m.source, &raw))
            return Fail(m.source, "cannot read", Cause(errno));
        *sourceBytes += raw.size();
        // setup uses the script's sizes only for estimates, but "setuppack t" holds the
        // installed files to them: a difference is worth a word now.
        if (m.scriptSize >= 0 && m.scriptSize != (int64_t)raw.size()) {
            ProgressClear(&g_bar);
            ToolNotice(m.where, "size differs",
                       ShowName(m.source) + " has " + Thousands(raw.size()) +
                           " bytes, the script says " + Thousands((uint64_t)m.scriptSize));
        }
        if (m.packing == PACKING_STORED) {
            m.data = std::move(raw);
        } else {
            PackStreams t{&raw, 0, &m.data};
            if (Implode(PackRead, PackWrite, &t, StoredForm(m.packing), DICTIONARY) != IMPLODE_OK)
                return Fail(m.source, "cannot pack", "out of memory");
        }
        if (m.data.size() > MEMBER_SIZE_LIMIT)
            return Fail(m.source, "too large", "a payload member holds at most 2 GiB - 1 bytes");
        m.entry.size = (uint32_t)m.data.size();
    }
    ProgressEnd(&g_bar);
    return TOOL_OK;
}

// Reads back what was written, as setup will, before the output takes its name.
bool ReadsBack(const SafeOutput& out, size_t members, OutputProblem* problem)
{
    int check = openat(out.dirFd, out.temp.c_str(), O_RDONLY | O_CLOEXEC);
    PayloadReader payload;
    bool ok = check >= 0 && PayloadLocate(&payload, (PortHandle)check) &&
              PayloadCount(&payload) == (int)members;
    if (check >= 0)
        close(check);
    if (!ok)
        *problem = {"damaged", "cannot be read back", "the payload written is not valid"};
    return ok;
}

// Writes setup's image, the payload's directory and the members, then reads them back;
// the installer's size in *written.
int WriteInstaller(const BuildOptions& options, const std::vector<uint8_t>& image, const Collect& c,
                   const OutputRules& rules, uint64_t* written)
{
    SafeOutput out;
    OutputProblem problem;
    if (OutputBeginPath(&out, options.output, rules, &problem) != OUTPUT_READY)
        return Fail(options.output, problem.happened, problem.cause);
    std::vector<PayloadEntry> entries;
    for (const Member& m : c.members)
        entries.push_back(m.entry);
    errno = 0;
    bool ok = OutputWrite(&out, image.data(), image.size(), &problem) &&
              PayloadWriteDirectory((PortHandle)out.fd, entries.data(), (int)entries.size());
    for (size_t i = 0; ok && i < c.members.size(); i++) {
        const std::vector<uint8_t>& d = c.members[i].data;
        ok = OutputWrite(&out, d.data(), d.size(), &problem) &&
             PayloadWriteSeparator((PortHandle)out.fd);
    }
    if (!ok && problem.happened.empty()) {
        int err = errno ? errno : EIO;
        problem = {ErrorCodeOf(err), "cannot write", Cause(err)};
    }
    *written = (uint64_t)lseek(out.fd, 0, SEEK_CUR);
    ok = ok && ReadsBack(out, c.members.size(), &problem);
    if (!ok || !OutputCommit(&out, false, &problem)) {
        if (!ok)
            OutputAbandon(&out);
        return Fail(options.output, problem.happened, problem.cause);
    }
    return TOOL_OK;
}

}  // namespace

int SetuppackBuild(const BuildOptions& options)
{
    std::vector<uint8_t> image;
    if (!ReadWholeFile(options.image, &image))
        return Fail(options.image, "cannot read", Cause(errno));
    // setup finds its payload as the second signature in its file, the first being the
    // constant inside its own image.
    size_t signatures = CountSignatures(image);
    if (signatures != 1)
        return Fail(options.image, "not a setup image",
                    "holds the payload signature " + std::to_string(signatures) +
                        " times; a setup image holds it exactly once");
    Collect c;
    OutputRules rules;
    uint64_t sourceBytes = 0, written = 0;
    if (int code = CollectMembers(options, &c))
        return code;
    if (int code = ProtectInputs(options, c, &rules))
        return code;
    if (int code = PackMembers(options, image, &c, &sourceBytes))
        return code;
    if (int code = WriteInstaller(options, image, c, rules, &written))
        return code;
    ToolSummary("Created " + ShowName(options.output) + ": " + std::to_string(c.members.size()) +
                " members (" + Thousands(sourceBytes) + " \u2192 " + Thousands(written) +
                " bytes)");
    return TOOL_OK;
}
