// ArchiveExtract: members decoded in stream order, the one asked for written to a file
// under the destination directory.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "decompressor/engine/engine_internal.h"
#include "port/path_part.h"

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where a member goes below the destination.
struct OutputName {
    std::string relative;  // components joined by backslashes; may be empty
    bool folderOnly;       // the stored name ends in an empty or dots-only component
};

// The stored name as a path below the destination: a drive prefix, a leading (back)slash
// and every empty, "." or ".." component are dropped, so no stored name can place a file
// outside the destination. Ordinary names ("\docs\a.txt", "a.txt") keep their meaning; a
// name such as "docs\" or "docs\.." names the folder only.
static OutputName SafeRelativeName(const char* stored, bool restore)
{
    const char* s = restore ? stored : PathFileNamePart(stored);
    if (PathHasDrive(s))
        s += 2;
    OutputName out{"", false};
    std::string part;
    for (const char* p = s;; p++) {
        if (*p && !IsSeparator(*p)) {
            part += *p;
            continue;
        }
        bool dots = !IsPathStep(part.data(), part.size());
        if (!dots) {
            if (!out.relative.empty())
                out.relative += '\\';
            out.relative += part;
        }
        part.clear();
        if (!*p) {
            out.folderOnly = dots;
            break;
        }
    }
    return out;
}

static bool MakeOneDirectory(const std::string& path)
{
    if (PortMakeDirectory(path.c_str()))
        return true;
    int attributes = PortGetAttributes(path.c_str());
    return attributes >= 0 && (attributes & PORT_ATTR_DIRECTORY);
}

// The path without its last component: c:\out\docs\a.txt gives c:\out\docs, c:\a.txt
// gives c:\ and \a.txt gives \. A colon elsewhere than after the drive is part of a name.
static std::string DirectoryPart(const std::string& path)
{
    size_t end = (size_t)(PathFileNamePart(path.c_str()) - path.c_str());
    bool rootSeparator = end == 1 || (end == 3 && PathHasDrive(path.c_str()));
    if (end > 0 && IsSeparator(path[end - 1]) && !rootSeparator)
        end--;
    return path.substr(0, end);
}

// The folders that members of this run went to. Members come folder by folder, and an
// archive of many small files would otherwise make (or find) every member's folder again:
// a failed make and a look at what is there, per member. Forgotten when the archive
// closes, and a folder where a file could not be created is made again.
static std::set<std::string> s_folders;

void ExtractForgetFolders() { s_folders.clear(); }

static void MakeDirectories(const std::string& file)
{
    std::string dir = DirectoryPart(file);
    if (dir.empty() || s_folders.count(dir))
        return;
    if (!MakeOneDirectory(dir)) {
        size_t i = 1;
        if (i < dir.size() && dir[i] == ':') {
            if (i + 1 >= dir.size())
                return;
            i += 2;
        }
        for (; i < dir.size(); i++)
            if (IsSeparator(dir[i]))
                MakeOneDirectory(dir.substr(0, i));
        if (!MakeOneDirectory(dir))
            return;
    }
    s_folders.insert(dir);
}

constexpr int TEMPORARY_NAMES = 1000;  // ~mv000.tmp to ~mv999.tmp

// A new file for the member's data beside its target, so that the target is replaced only
// by a member that decoded and checked out. Each name is created exclusively: one that is
// taken, by a file or by a link planted there, is passed over for the next.
static PortHandle CreateTemporary(const std::string& target, std::string* temp)
{
    std::string dir = target.substr(0, target.size() - strlen(PathFileNamePart(target.c_str())));
    for (int n = 0; n < TEMPORARY_NAMES; n++) {
        char name[16];
        snprintf(name, sizeof name, "~mv%03d.tmp", n);
        *temp = dir + name;
        if (*temp == target)
            continue;
        PortHandle file = PortCreateNew(temp->c_str());
        if (file != PORT_NO_HANDLE)
            return file;
    }
    return PORT_NO_HANDLE;
}

static uint16_t ExtractMember(const MemberInfo* m, const char* destination, bool restore)
{
    std::string target = destination;
    if (!target.empty() && !IsSeparator(target.back()))
        target += '\\';
    OutputName name = SafeRelativeName(m->name, restore);
    target += name.relative;
    bool nameable = !name.relative.empty() &&
                    (PORT_COLON_IN_NAMES || name.relative.find(':') == std::string::npos);

    std::string temp;
    PortHandle file = PORT_NO_HANDLE;
    if (nameable && name.folderOnly) {
        // The member names a folder: its folders are made for the members that follow,
        // but there is no file to write.
        MakeDirectories(target + '\\');
    } else if (nameable) {
        MakeDirectories(target);
        // A directory or a read-only file in the target's place could not be created over,
        // so it is reported before decoding, as a failed create, and the run goes on.
        int existing = PortGetAttributes(target.c_str());
        if (existing < 0 || !(existing & (PORT_ATTR_DIRECTORY | PORT_ATTR_READONLY))) {
            file = CreateTemporary(target, &temp);
            if (file == PORT_NO_HANDLE && s_folders.erase(DirectoryPart(target))) {
                MakeDirectories(target);  // the folder went away since it was made
                file = CreateTemporary(target, &temp);
            }
        }
    }
    if (file == PORT_NO_HANDLE)
        ReportError(CANTOPENDST);

    uint16_t result = DecodeMember(file, m->size, STATUS_WRITING, m->name);
    if (file != PORT_NO_HANDLE) {
        PortSetDosTime(file, m->date, m->time);
        PortClose(file);
        if (result == SUCCESS && !PortRenameFile(temp.c_str(), target.c_str()))
            result = CANTWRITEIT;
        if (result != SUCCESS)
            PortDeleteFile(temp.c_str());
    }
    return result;
}

// Where the member asked for goes: a file under a destination, or a handle of the host's.
struct ExtractTarget {
    const char* destination;  // null: the handle or the sink
    PortHandle file;
    bool restore;
    ArchiveSinkProc sink;  // instead of the handle when set
    void* sinkContext;
};

static uint16_t DecodeUpTo(int index, const ExtractTarget* target)
{
    Engine* g = &g_engine;
    if (g->status != SUCCESS)
        return g->status;
    if (index == g->memberCount) {
        ReportError(NOMOREFILES);
        return NOMOREFILES;
    }
    if (index > g->memberCount || index < g->nextIndex) {
        ReportError(BADFILENUM);
        return BADFILENUM;
    }
    uint16_t result = SUCCESS;
    for (int k = g->nextIndex; k <= index && result == SUCCESS; k++) {
        const MemberInfo* m = &g->members[k];
        if (k == index && target && target->destination)
            result = ExtractMember(m, target->destination, target->restore);
        else if (k == index && target && target->sink)
            result = DecodeMemberToSink(target->sink, target->sinkContext, m->size, m->name);
        else if (k == index && target)
            result = DecodeMember(target->file, m->size, STATUS_WRITING, m->name);
        else
            result = DecodeMember(PORT_NO_HANDLE, m->size, STATUS_SKIPPING, m->name);
        g->nextIndex = k + 1;
    }
    if (result != SUCCESS)
        ReportError(result);
    return result;
}

uint16_t ArchiveExtract(int index, const char* destination, uint16_t restoreDirectories)
{
    ExtractTarget target{destination ? destination : "", PORT_NO_HANDLE, restoreDirectories != 0,
                         nullptr, nullptr};
    return DecodeUpTo(index, &target);
}

uint16_t ArchiveExtractToFile(int index, PortHandle file)
{
    ExtractTarget target{nullptr, file, false, nullptr, nullptr};
    return DecodeUpTo(index, &target);
}

uint16_t ArchiveExtractToSink(int index, ArchiveSinkProc sink, void* context)
{
    ExtractTarget target{nullptr, PORT_NO_HANDLE, false, sink, context};
    return DecodeUpTo(index, &target);
}

uint16_t ArchiveTest(int index) { return DecodeUpTo(index, nullptr); }
