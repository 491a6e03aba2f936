// Listing, testing and extracting a payload.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <strings.h>

#include "codec/explode.h"
#include "file_port.h"
#include "host_tool.h"
#include "setup/core/ini_file.h"
#include "setup/core/payload.h"
#include "setup/core/script.h"
#include "setuppack.h"

namespace {

unsigned ReadFromMember(uint8_t* buffer, unsigned size, void*)
{
    return PayloadRead(buffer, (uint16_t)(size > 0xFFFF ? 0xFFFF : size), nullptr);
}

unsigned AppendOutput(const uint8_t* buffer, unsigned size, void* context)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), buffer, buffer + size);
    return size;
}

bool IsPacked(const char* name)
{
    size_t n = std::strlen(name);
    return n > 0 && name[n - 1] == '_';
}

// Names come from the payload, so they are refused when they could leave the folder.
bool SafeFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\:") == std::string::npos;
}

bool OpenPayload(const std::string& file)
{
    std::string path = PortPathFromHost(file);
    if (PortGetAttributes(path.c_str()) < 0) {
        std::fprintf(stderr, "setuppack: %s: no such file\n", file.c_str());
        return false;
    }
    if (!PayloadOpen(path.c_str())) {
        std::fprintf(stderr, "setuppack: %s: no payload found (no valid directory after a second signature)\n",
                     file.c_str());
        return false;
    }
    return true;
}

void DateText(const PayloadEntry& e, char* date, char* time)
{
    std::sprintf(date, "%04d-%02d-%02d", 1980 + (e.dosDate >> 9), (e.dosDate >> 5) & 15, e.dosDate & 31);
    std::sprintf(time, "%02d:%02d:%02d", e.dosTime >> 11, (e.dosTime >> 5) & 63, (e.dosTime & 31) * 2);
}

void AttributeText(uint16_t a, char* out)
{
    out[0] = a & PORT_ATTR_READONLY ? 'R' : '-';
    out[1] = a & PORT_ATTR_HIDDEN ? 'H' : '-';
    out[2] = a & PORT_ATTR_SYSTEM ? 'S' : '-';
    out[3] = a & PORT_ATTR_ARCHIVE ? 'A' : '-';
    out[4] = '\0';
}

struct NameMap {
    std::map<std::string, std::string> byMember;
};

int CollectName(void* context, const ScriptMember* m)
{
    if (m->valid)
        static_cast<NameMap*>(context)->byMember.emplace(m->member, m->entry.fileName);
    return 1;
}

// Packed members carry "_" for their last character; the script in the payload, when
// there is one, tells the file's real name.
NameMap NamesFromScript()
{
    NameMap map;
    int index;
    if (!PayloadFind(SCRIPT_FILE_NAME, &index))
        return map;
    std::vector<uint8_t> text;
    if (ReadMember(index, false, &text))
        return map;
    IniFile ini;
    if (!IniFileFromText(&ini, reinterpret_cast<const char*>(text.data()), text.size()))
        return map;
    ScriptReader reader = IniFileReader(&ini);
    ForEachScriptMember(&reader, CollectName, &map);
    IniFileFree(&ini);
    return map;
}

}  // namespace

const char* ReadMember(int index, bool explode, std::vector<uint8_t>* out)
{
    out->clear();
    int handle = PayloadOpenMemberAt(index);
    if (handle < 0)
        return "cannot seek to the member's data";
    const char* problem = nullptr;
    if (explode) {
        static uint8_t work[EXPLODE_WORK_SIZE];
        int result = Explode(ReadFromMember, AppendOutput, work, out);
        if (PayloadReadFailed())
            problem = "payload file ends inside the member";
        else if (result == EXPLODE_ABORTED)
            problem = "packed stream ends before its end code";
        else if (result != EXPLODE_OK)
            problem = result == EXPLODE_BAD_DATA ? "invalid packed data" : "not an implode stream";
    } else {
        uint8_t buffer[4096];
        uint16_t n;
        while ((n = PayloadRead(buffer, sizeof buffer, nullptr)) > 0)
            out->insert(out->end(), buffer, buffer + n);
        if (PayloadReadFailed())
            problem = "payload file ends inside the member";
    }
    PayloadCloseMember(handle);
    return problem;
}

int SetuppackList(const std::string& file)
{
    if (!OpenPayload(file))
        return TOOL_FAILED;
    std::printf("%10s  %-4s  %-10s  %-8s  %s\n", "Size", "Attr", "Date", "Time", "Name");
    uint64_t total = 0;
    for (int i = 0; i < PayloadCount(); i++) {
        const PayloadEntry& e = *PayloadEntryAt(i);
        char date[16], time[16], attr[8];
        DateText(e, date, time);
        AttributeText(e.attributes, attr);
        std::printf("%10lu  %-4s  %-10s  %-8s  %s\n", (unsigned long)e.size, attr, date, time, e.name);
        total += e.size;
    }
    std::printf("%d members, %llu bytes\n", PayloadCount(), (unsigned long long)total);
    PayloadClose();
    return TOOL_OK;
}

int SetuppackTest(const std::string& file)
{
    if (!OpenPayload(file))
        return TOOL_FAILED;
    int failed = 0;
    ProgressBar bar;
    ProgressStart(&bar, file, (uint64_t)PayloadCount());
    std::vector<uint8_t> data;
    for (int i = 0; i < PayloadCount(); i++) {
        const PayloadEntry& e = *PayloadEntryAt(i);
        if (const char* problem = ReadMember(i, IsPacked(e.name), &data)) {
            ProgressClear(&bar);
            std::fprintf(stderr, "setuppack: %s: %s: %s\n", file.c_str(), e.name, problem);
            failed++;
        }
        ProgressUpdate(&bar, (uint64_t)i + 1);
    }
    ProgressEnd(&bar);
    std::printf("%d members tested, %d failed\n", PayloadCount(), failed);
    PayloadClose();
    return failed ? TOOL_FAILED : TOOL_OK;
}

int SetuppackExtract(const std::string& file, const std::string& dir, bool raw,
                     const std::vector<std::string>& names)
{
    if (!OpenPayload(file))
        return TOOL_FAILED;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "setuppack: %s: cannot create the folder: %s\n", dir.c_str(), ec.message().c_str());
        PayloadClose();
        return TOOL_FAILED;
    }
    NameMap map = raw ? NameMap{} : NamesFromScript();
    std::vector<bool> wanted(names.size(), false);
    int extracted = 0, failed = 0;
    std::vector<uint8_t> data;
    ProgressBar bar;
    ProgressStart(&bar, file, (uint64_t)PayloadCount());
    for (int i = 0; i < PayloadCount(); i++) {
        const PayloadEntry& e = *PayloadEntryAt(i);
        std::string name = e.name;
        auto it = map.byMember.find(name);
        if (it != map.byMember.end())
            name = it->second;
        if (!names.empty()) {
            bool match = false;
            for (size_t n = 0; n < names.size(); n++)
                if (!strcasecmp(names[n].c_str(), e.name) || !strcasecmp(names[n].c_str(), name.c_str()))
                    match = wanted[n] = true;
            if (!match)
                continue;
        }
        ProgressUpdate(&bar, (uint64_t)i);
        const char* problem = SafeFileName(name) ? ReadMember(i, !raw && IsPacked(e.name), &data)
                                                 : "unsafe name (not a plain file name), not extracted";
        std::string host = dir + "/" + name;
        std::string path = PortPathFromHost(host);
        PortHandle out = PORT_NO_HANDLE;
        if (!problem) {
            out = path.empty() ? PORT_NO_HANDLE : PortCreate(path.c_str());
            if (out == PORT_NO_HANDLE)
                problem = "cannot create the output file";
        }
        if (!problem && PortWrite(out, data.data(), (uint32_t)data.size()) != (int32_t)data.size())
            problem = "write failed";
        if (out != PORT_NO_HANDLE) {
            PortSetDosTime(out, e.dosDate, e.dosTime);
            if (!PortClose(out) && !problem)
                problem = "write failed";
            if (problem)
                PortDeleteFile(path.c_str());
            else
                PortSetAttributes(path.c_str(), e.attributes);
        }
        if (problem) {
            ProgressClear(&bar);
            std::fprintf(stderr, "setuppack: %s: %s: %s\n", e.name, host.c_str(), problem);
            failed++;
        } else {
            extracted++;
        }
    }
    ProgressEnd(&bar);
    for (size_t n = 0; n < names.size(); n++)
        if (!wanted[n]) {
            std::fprintf(stderr, "setuppack: %s: no such member\n", names[n].c_str());
            failed++;
        }
    std::printf("%d members extracted to %s, %d failed\n", extracted, dir.c_str(), failed);
    PayloadClose();
    return failed ? TOOL_FAILED : TOOL_OK;
}
