// The builder: setup's program image, then a payload of every file the install script
// names, packed as the script says, plus the script itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "setup/core/dos_time.h"
#include "file_port.h"
#include "host_tool.h"
#include "implode.h"
#include "setup/core/ini_file.h"
#include "setup/core/payload.h"
#include "setup/core/payload_writer.h"
#include "setup/core/script.h"
#include "setuppack.h"

namespace {

constexpr unsigned DICTIONARY = 4096;

struct Member {
    PayloadEntry entry;
    std::string source;  // host path the data came from
    uint16_t packing;
    std::vector<uint8_t> data;  // as stored in the payload
};

struct Collect {
    const BuildOptions* options;
    std::map<std::string, std::string> folder;  // upper-cased name -> host path
    std::vector<Member> members;
    std::string error;
};

bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return s;
}

// A member's stamp: the file's DOS date, time and attributes as the file port sees them,
// and the time value setup will compare an installed file's stamp with.
bool StampFrom(const std::string& hostPath, PayloadEntry* e, std::string* error)
{
    std::string path = PortPathFromHost(hostPath);
    int attributes = path.empty() ? -1 : PortGetAttributes(path.c_str());
    PortHandle h = attributes < 0 ? PORT_NO_HANDLE : PortOpenRead(path.c_str());
    if (h == PORT_NO_HANDLE) {
        *error = hostPath + ": cannot open";
        return false;
    }
    int ok = PortGetDosTime(h, &e->dosDate, &e->dosTime);
    PortClose(h);
    if (!ok) {
        *error = hostPath + ": its date cannot be given as a DOS date (before 1980?)";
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

bool AddMember(Collect* c, const std::string& memberName, const std::string& source, uint16_t packing,
               const std::string& where)
{
    for (const Member& m : c->members) {
        if (memberName != m.entry.name)
            continue;
        if (m.source == source && StoredForm(m.packing) == StoredForm(packing))
            return true;  // named again by another entry: one copy serves both
        c->error = where + ": member " + memberName + " would hold " + source + " but already holds " + m.source;
        return false;
    }
    if (!PayloadValidName(memberName.c_str())) {
        c->error = where + ": " + memberName + " is not an 8.3 file name";
        return false;
    }
    Member m{};
    std::strcpy(m.entry.name, memberName.c_str());
    m.source = source;
    m.packing = packing;
    c->members.push_back(m);
    return true;
}

int OnScriptMember(void* context, const ScriptMember* sm)
{
    Collect* c = static_cast<Collect*>(context);
    std::string where = c->options->script + ": [" + ScriptSectionNames[sm->section] + "] " + sm->key;
    if (!sm->valid) {
        c->error = where + "=" + sm->value + ": not a file entry (disk,name,size,packing,destination)";
        return 0;
    }
    std::string fileName = Upper(sm->entry.fileName);
    std::string source;
    if (sm->section == SECTION_INSTALLPGM && fileName == "SETUP.EXE") {
        source = c->options->image;
    } else {
        auto it = c->folder.find(fileName);
        if (it == c->folder.end()) {
            c->error = where + ": " + sm->entry.fileName + " is not in " + c->options->files;
            return 0;
        }
        source = it->second;
    }
    return AddMember(c, Upper(sm->member), source, sm->entry.packing, where);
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

int Fail(const std::string& message)
{
    ProgressEnd(&g_bar);
    std::fprintf(stderr, "setuppack: %s\n", message.c_str());
    return TOOL_FAILED;
}

}  // namespace

int SetuppackBuild(const BuildOptions& options)
{
    std::vector<uint8_t> image;
    if (!ReadHostFile(options.image, &image))
        return Fail(options.image + ": cannot read");
    // setup finds its payload as the second signature in its file, the first being the
    // constant inside its own image.
    size_t signatures = CountSignatures(image);
    if (signatures != 1)
        return Fail(options.image + ": holds the payload signature " + std::to_string(signatures) +
                    " times; a setup image holds it exactly once");

    Collect c;
    c.options = &options;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(options.files, ec))
        if (f.is_regular_file(ec))
            c.folder.emplace(Upper(f.path().filename().string()), f.path().string());
    if (ec)
        return Fail(options.files + ": cannot list: " + ec.message());

    IniFile ini;
    std::string scriptPath = PortPathFromHost(options.script);
    if (scriptPath.empty() || !IniFileLoad(&ini, scriptPath.c_str()))
        return Fail(options.script + ": cannot read");
    ScriptReader reader = IniFileReader(&ini);
    ForEachScriptMember(&reader, OnScriptMember, &c);
    IniFileFree(&ini);
    if (!c.error.empty())
        return Fail(c.error);
    if (!AddMember(&c, SCRIPT_FILE_NAME, options.script, PACKING_STORED, options.script))
        return Fail(c.error);
    if (c.members.size() > (size_t)PAYLOAD_MAX_MEMBERS)
        return Fail(options.script + ": names " + std::to_string(c.members.size()) +
                    " payload members; a payload holds at most 99");

    uint64_t sourceBytes = 0, storedBytes = 0;
    ProgressStart(&g_bar, options.output, c.members.size());
    for (Member& m : c.members) {
        ProgressUpdate(&g_bar, (uint64_t)(&m - c.members.data()));
        std::string error;
        if (!StampFrom(m.source, &m.entry, &error))
            return Fail(error);
        std::vector<uint8_t> raw;
        if (m.source == options.image)
            raw = image;
        else if (!ReadHostFile(m.source, &raw))
            return Fail(m.source + ": cannot read");
        if (m.packing == PACKING_STORED) {
            m.data = std::move(raw);
        } else {
            PackStreams t{&raw, 0, &m.data};
            if (Implode(PackRead, PackWrite, &t, StoredForm(m.packing), DICTIONARY) != IMPLODE_OK)
                return Fail(m.source + ": cannot pack (out of memory)");
            sourceBytes += raw.size();
            storedBytes += m.data.size();
        }
        if (m.data.size() > 0x7FFFFFFF)
            return Fail(m.source + ": larger than a payload member can be (2 GB)");
        m.entry.size = (uint32_t)m.data.size();
    }
    ProgressEnd(&g_bar);

    std::string outPath = PortPathFromHost(options.output);
    PortHandle out = outPath.empty() ? PORT_NO_HANDLE : PortCreate(outPath.c_str());
    if (out == PORT_NO_HANDLE)
        return Fail(options.output + ": cannot create");
    std::vector<PayloadEntry> entries;
    for (const Member& m : c.members)
        entries.push_back(m.entry);
    bool ok = PortWrite(out, image.data(), (uint32_t)image.size()) == (int32_t)image.size() &&
              PayloadWriteDirectory(out, entries.data(), (int)entries.size());
    for (size_t i = 0; ok && i < c.members.size(); i++) {
        const std::vector<uint8_t>& d = c.members[i].data;
        ok = PortWrite(out, d.data(), (uint32_t)d.size()) == (int32_t)d.size() && PayloadWriteSeparator(out);
    }
    if (!PortClose(out))
        ok = false;
    if (!ok) {
        PortDeleteFile(outPath.c_str());
        return Fail(options.output + ": write failed");
    }
    // Read back what was written, as setup will.
    if (!PayloadOpen(outPath.c_str()) || PayloadCount() != (int)c.members.size())
        return Fail(options.output + ": the payload written cannot be read back");
    PayloadClose();

    std::printf("%s: image %zu bytes + %zu members; packed %llu bytes into %llu\n",
                options.output.c_str(), image.size(), c.members.size(),
                (unsigned long long)sourceBytes, (unsigned long long)storedBytes);
    return TOOL_OK;
}
