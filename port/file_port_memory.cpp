// In-memory file port; see file_port_memory.h.
#include "port/file_port_memory.h"

#include "port/file_port.h"

#include <cstring>
#include <map>
#include <memory>

namespace {

// One file or directory. path keeps the caller's spelling for listings and visitors, while the map
// key is the folded form. generation takes a fresh stamp from the shared counter on each change,
// so listings can show which entries moved.
struct MemNode {
    std::string path;  // spelled as at creation
    bool directory = false;
    unsigned attributes = 0;
    std::vector<uint8_t> data;
    // Bits 8-5 hold the month and 4-0 the day, so (1 << 5) | 1 is month 1, day 1, year field 0.
    uint16_t date = (1 << 5) | 1;  // 1 January 1980, the first DOS date
    uint16_t time = 0;
    uint64_t generation = 0;
};

// A slot of the handle table. A handle's number is its slot index plus 3, and a slot whose node is
// null is free for NewHandle to reuse.
struct MemOpenFile {
    std::shared_ptr<MemNode> node;  // null for a free slot
    bool writable = false;
    bool denyWrite = false;  // no one else may open the file for writing meanwhile
    uint64_t position = 0;
};

// used is the sum of the data sizes of every node and is changed only through Resize. capacity
// minus used is the room that writes may still take.
struct MemPortState {
    std::map<std::string, std::shared_ptr<MemNode>> nodes;  // by folded path
    std::vector<MemOpenFile> handles;
    uint64_t capacity = UINT64_MAX;
    uint64_t used = 0;
    uint64_t nextGeneration = 1;
};

// A function-local static built on first use, and the single state every function here works on.
MemPortState& State()
{
    static MemPortState state;
    return state;
}

// Upper-cased ASCII, "/" as "\", no trailing separator except after a drive.
std::string Fold(const char* path)
{
    std::string key;
    for (const char* p = path; *p; p++) {
        char c = *p == '/' ? '\\' : *p;
        // Only ASCII letters are folded. Bytes 0x80 and above are kept as they are, so 0xE9 and
        // 0xC9 give different keys.
        key += c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
    }
    // Example: "c:/Dir\" folds to "C:\DIR", while "c:\" stays "C:\" because a drive root keeps its
    // separator.
    while (key.size() > 1 && key.back() == '\\' && !(key.size() == 3 && key[1] == ':'))
        key.pop_back();
    return key;
}

bool IsRoot(const std::string& key)
{
    return key.empty() || key == "\\" || (key.size() == 2 && key[1] == ':') ||
           (key.size() == 3 && key[1] == ':' && key[2] == '\\');
}

std::shared_ptr<MemNode> Find(const std::string& key)
{
    auto it = State().nodes.find(key);
    return it == State().nodes.end() ? nullptr : it->second;
}

bool ParentExists(const std::string& key)
{
    size_t slash = key.rfind('\\');
    if (slash == std::string::npos)
        return true;
    // Example: "C:\A\B" has parent "C:\A". "C:\A" has parent "C:\" (slash at 2) and "\A" has "\"
    // (slash at 0), and both of these are roots. A key with no separator counts as sitting in a
    // root.
    std::string parent =
        key.substr(0, slash == 0 || (slash == 2 && key[1] == ':') ? slash + 1 : slash);
    if (IsRoot(parent))
        return true;
    auto node = Find(parent);
    return node && node->directory;
}

// Windows refuses to delete or rename a file that some handle holds open.
bool IsOpen(const std::shared_ptr<MemNode>& node)
{
    // Scans every slot; free slots hold null and never match.
    for (auto& h : State().handles)
        if (h.node == node)
            return true;
    return false;
}

// A file open for writing can't be opened denying writes, and the other way round.
bool SharingRefuses(const std::shared_ptr<MemNode>& node, bool writable, bool denyWrite)
{
    // Example: while a PortOpenReadDenyWrite handle is open, PortOpenReadWrite and PortCreate on
    // the same file fail, and a deny-write open fails while a writer holds the file.
    for (auto& h : State().handles)
        if (h.node == node && ((writable && h.denyWrite) || (denyWrite && h.writable)))
            return true;
    return false;
}

// Stamps come from one counter shared by all nodes, so a later change always gets a larger number.
void Touch(MemNode* node) { node->generation = State().nextGeneration++; }

void Resize(MemNode* node, size_t size)
{
    // The old size leaves used and the new size enters it. Every size change must pass through
    // here, or used drifts from the stored data.
    State().used = State().used - node->data.size() + size;
    node->data.resize(size);
}

MemOpenFile* Open(PortHandle h)
{
    auto& handles = State().handles;
    // Numbers 0 to 2 are never issued, so they, out-of-range numbers and closed slots all give
    // null. Every call that takes a handle checks it here.
    if (h < 3 || (size_t)(h - 3) >= handles.size() || !handles[(size_t)(h - 3)].node)
        return nullptr;
    return &handles[(size_t)(h - 3)];
}

PortHandle NewHandle(const std::shared_ptr<MemNode>& node, bool writable, bool denyWrite = false)
{
    auto& handles = State().handles;
    // Takes the lowest free slot and grows the table only when every slot is in use. The position
    // starts at 0.
    size_t slot = 0;
    while (slot < handles.size() && handles[slot].node)
        slot++;
    if (slot == handles.size())
        handles.emplace_back();
    handles[slot] = MemOpenFile{node, writable, denyWrite, 0};
    return (PortHandle)(slot + 3);
}

PortHandle OpenExisting(const char* path, bool writable, bool denyWrite = false)
{
    auto node = Find(Fold(path));
    // Opening refuses directories, write opens of read-only files and sharing conflicts. Opening
    // never changes the data or the generation.
    if (!node || node->directory || (writable && (node->attributes & PORT_ATTR_READONLY)) ||
        SharingRefuses(node, writable, denyWrite))
        return PORT_NO_HANDLE;
    return NewHandle(node, writable, denyWrite);
}

// Shared by PortCreate and MemPortPutFile. An existing file keeps its node and first spelling and
// is cut to 0 bytes; a new node records path as given.
std::shared_ptr<MemNode> CreateFile(const char* path)
{
    std::string key = Fold(path);
    if (IsRoot(key) || !ParentExists(key))
        return nullptr;
    auto node = Find(key);
    if (node && (node->directory || (node->attributes & PORT_ATTR_READONLY) ||
                 SharingRefuses(node, true, false)))
        return nullptr;
    if (!node) {
        node = std::make_shared<MemNode>();
        node->path = path;
        State().nodes[key] = node;
    }
    Resize(node.get(), 0);
    Touch(node.get());
    return node;
}

}  // namespace

// Handles go with everything else, so old handle numbers point at no slot until new opens fill the
// table again.
void MemPortReset() { State() = MemPortState(); }

void MemPortSetCapacity(uint64_t bytes) { State().capacity = bytes; }

int MemPortPutFile(const char* path, const void* data, size_t size)
{
    auto node = CreateFile(path);
    if (!node)
        return 0;
    Resize(node.get(), size);
    if (size)
        memcpy(node->data.data(), data, size);
    return 1;
}

const std::vector<uint8_t>* MemPortFile(const char* path)
{
    auto node = Find(Fold(path));
    return node && !node->directory ? &node->data : nullptr;
}

std::vector<MemPortEntry> MemPortList()
{
    std::vector<MemPortEntry> list;
    // The map is ordered by folded key, so the list comes out sorted without regard to ASCII case.
    for (auto& [key, node] : State().nodes)
        list.push_back({node->path, node->directory, node->data.size(), node->generation});
    return list;
}

int MemPortOpenHandles()
{
    int n = 0;
    for (auto& h : State().handles)
        n += h.node != nullptr;
    return n;
}

PortHandle PortOpenRead(const char* path) { return OpenExisting(path, false); }
PortHandle PortOpenReadWrite(const char* path) { return OpenExisting(path, true); }
PortHandle PortOpenReadDenyWrite(const char* path) { return OpenExisting(path, false, true); }

PortHandle PortCreateNew(const char* path)
{
    // Any entry at the folded path refuses, a directory included. Otherwise the call is the same
    // as PortCreate.
    if (Find(Fold(path)))
        return PORT_NO_HANDLE;  // nothing may stand at the path (there are no links here)
    return PortCreate(path);
}

PortHandle PortCreate(const char* path)
{
    auto node = CreateFile(path);
    return node ? NewHandle(node, true) : PORT_NO_HANDLE;
}

int PortClose(PortHandle h)
{
    MemOpenFile* f = Open(h);
    if (!f)
        return 0;
    // Only frees the slot. The node stays in the map, and the next open may reuse the number.
    f->node.reset();
    return 1;
}

int32_t PortRead(PortHandle h, void* buffer, uint32_t count)
{
    MemOpenFile* f = Open(h);
    if (!f)
        return -1;
    const auto& data = f->node->data;
    // At or past the end this gives 0, which callers read as end of file.
    uint64_t n = f->position >= data.size() ? 0 : data.size() - f->position;
    if (n > count)
        n = count;
    if (n)
        memcpy(buffer, data.data() + f->position, (size_t)n);
    f->position += n;
    return (int32_t)n;
}

int32_t PortWrite(PortHandle h, const void* buffer, uint32_t count)
{
    MemOpenFile* f = Open(h);
    if (!f || !f->writable)
        return -1;
    MemNode* node = f->node.get();
    uint64_t end = f->position + count;
    // Example: with capacity 100, used 90 and a 20-byte file, limit is 30. A 16-byte write at
    // position 20 stores 10 bytes and returns 10, and the next write finds end <= position and
    // returns -1.
    if (end > node->data.size()) {
        uint64_t limit = node->data.size() + (State().capacity - State().used);
        if (end > limit)
            end = limit;  // the disk is full
        if (end <= f->position)
            return count ? -1 : 0;
        // Growing after a seek past the end fills the gap with zero bytes, as vector resize
        // value-initialises them.
        Resize(node, (size_t)end);
    }
    uint64_t n = end - f->position;
    if (n)
        memcpy(node->data.data() + f->position, buffer, (size_t)n);
    f->position = end;
    // Even a zero-byte write renews the generation.
    Touch(node);
    return (int32_t)n;
}

int64_t PortSeek(PortHandle h, int64_t offset, int origin)
{
    MemOpenFile* f = Open(h);
    if (!f)
        return -1;
    // An unknown origin gives base -1 and fails. Seeking past the end is allowed; only a later
    // write or PortSetEnd grows the file.
    int64_t base = origin == PORT_SEEK_SET   ? 0
                   : origin == PORT_SEEK_CUR ? (int64_t)f->position
                   : origin == PORT_SEEK_END ? (int64_t)f->node->data.size()
                                             : -1;
    if (base < 0 || base + offset < 0)
        return -1;
    f->position = (uint64_t)(base + offset);
    return (int64_t)f->position;
}

int64_t PortGetSize(PortHandle h)
{
    MemOpenFile* f = Open(h);
    return f ? (int64_t)f->node->data.size() : -1;
}

int PortSetEnd(PortHandle h)
{
    MemOpenFile* f = Open(h);
    if (!f || !f->writable)
        return 0;
    MemNode* node = f->node.get();
    // Growing checks the free room as a write does. Shrinking always succeeds and returns the
    // freed bytes to used.
    if (f->position > node->data.size() &&
        f->position - node->data.size() > State().capacity - State().used)
        return 0;  // the disk is full
    Resize(node, (size_t)f->position);
    Touch(node);
    return 1;
}

int PortSetDosTime(PortHandle h, uint16_t date, uint16_t time)
{
    MemOpenFile* f = Open(h);
    if (!f)
        return 0;
    // The fields are stored unchecked and the handle need not be writable. The generation stays as
    // it is.
    f->node->date = date;
    f->node->time = time;
    return 1;
}

int PortGetDosTime(PortHandle h, uint16_t* date, uint16_t* time)
{
    MemOpenFile* f = Open(h);
    if (!f)
        return 0;
    *date = f->node->date;
    *time = f->node->time;
    return 1;
}

int PortGetAttributes(const char* path)
{
    std::string key = Fold(path);
    // Roots always exist, and they report the directory bit alone.
    if (IsRoot(key))
        return PORT_ATTR_DIRECTORY;
    auto node = Find(key);
    if (!node)
        return -1;
    return (int)node->attributes | (node->directory ? PORT_ATTR_DIRECTORY : 0);
}

int PortSetAttributes(const char* path, unsigned attributes)
{
    auto node = Find(Fold(path));
    if (!node)
        return 0;
    // The directory bit and unknown bits are dropped, so whether a node is a directory stays as it
    // was made.
    node->attributes =
        attributes & (PORT_ATTR_READONLY | PORT_ATTR_HIDDEN | PORT_ATTR_SYSTEM | PORT_ATTR_ARCHIVE);
    return 1;
}

int PortMakeDirectory(const char* path)
{
    std::string key = Fold(path);
    // Any existing entry refuses, so every call after the first for the same path returns 0.
    if (IsRoot(key) || Find(key) || !ParentExists(key))
        return 0;
    auto node = std::make_shared<MemNode>();
    node->path = path;
    node->directory = true;
    Touch(node.get());
    State().nodes[key] = node;
    return 1;
}

int MemPortRemoveDirectory(const char* path)
{
    std::string key = Fold(path);
    auto node = Find(key);
    if (!node || !node->directory)
        return 0;
    // Any entry below key means the directory is not empty. The separator test keeps "C:\AB" from
    // counting as inside "C:\A".
    for (const auto& entry : State().nodes)
        if (entry.first.size() > key.size() && entry.first.compare(0, key.size(), key) == 0 &&
            entry.first[key.size()] == '\\')
            return 0;
    State().nodes.erase(key);
    return 1;
}

int PortDeleteFile(const char* path)
{
    std::string key = Fold(path);
    auto node = Find(key);
    // A file held open can't be deleted, so it stays in the map until its handles close.
    if (!node || node->directory || (node->attributes & PORT_ATTR_READONLY) || IsOpen(node))
        return 0;
    Resize(node.get(), 0);
    State().nodes.erase(key);
    return 1;
}

int PortRenameFile(const char* from, const char* to)
{
    std::string a = Fold(from), b = Fold(to);
    auto node = Find(a);
    if (!node || node->directory || IsOpen(node) || IsRoot(b) || !ParentExists(b))
        return 0;
    // The same folded path succeeds with nothing changed, so a rename that only changes case keeps
    // the old spelling.
    if (a == b)
        return 1;
    auto target = Find(b);
    if (target &&
        (target->directory || (target->attributes & PORT_ATTR_READONLY) || IsOpen(target)))
        return 0;
    // The replaced file's bytes leave used before its node is dropped by the assignment below.
    if (target)
        Resize(target.get(), 0);
    State().nodes.erase(a);
    node->path = to;
    Touch(node.get());
    State().nodes[b] = node;
    return 1;
}

char* PortNativePath(const char* path, char* out, size_t size)
{
    if (size) {
        // No mapping happens here: the path is copied as it is, truncated to size - 1 bytes.
        strncpy(out, path, size - 1);
        out[size - 1] = '\0';
    }
    return out;
}

int PortForEachFile(const char* directory, PortFileVisitor each, void* context)
{
    std::string folder = Fold(directory);
    if (!IsRoot(folder)) {
        auto node = Find(folder);
        if (!node || !node->directory)
            return 0;
    }
    // Names first: the visitor may delete what it is shown.
    std::vector<std::string> names;
    for (const auto& [key, node] : State().nodes) {
        size_t slash = key.rfind('\\');
        std::string parent = slash == std::string::npos ? "" : key.substr(0, slash);
        // A key's parent part stops before its separator, so "C:\A" has parent "C:". The root
        // "C:\" is therefore compared as "C:".
        std::string root = folder.size() == 3 && folder[2] == '\\' ? folder.substr(0, 2) : folder;
        if (!node->directory && parent == root)
            names.push_back(node->path.substr(node->path.find_last_of("\\/") + 1));
    }
    for (const auto& name : names)
        each(name.c_str(), context);
    return 1;
}
