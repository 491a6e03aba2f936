// The installation record and its undo on a machine kept in memory: files on the in-memory
// file port, a registry and the Program Manager in maps. An installation runs through the
// recording executor, the machine may be changed afterwards as a person would, then the
// record is read back, the undo planned and carried out: the machine is what it was before
// the installation, except what was changed since, which is kept and reported.
#include "port/file_port.h"
#include "port/file_port_memory.h"
#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/ini_text.h"
#include "setup/core/record/install_record.h"
#include "setup/core/plan/plan.h"
#include "setup/core/plan/plan_executor.h"
#include "setup/core/formats/registry_data.h"
#include "setup/core/formats/section_text.h"
#include "setup/core/record/undo_plan.h"
#include "setup/core/record/undo_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// 2001-05-16 06:20:30 and 1999-01-02 03:04:06 as DOS dates and times.
constexpr uint16_t kNewDate = (21 << 9) | (5 << 5) | 16, kNewTime = (6 << 11) | (20 << 5) | 15;
constexpr uint16_t kOldDate = (19 << 9) | (1 << 5) | 2, kOldTime = (3 << 11) | (4 << 5) | 3;

std::string Upper(std::string text)
{
    for (char& c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

std::string Parent(const std::string& path) { return path.substr(0, path.rfind('\\')); }

bool Read(const std::string& path, std::string* text)
{
    const std::vector<uint8_t>* data = MemPortFile(path.c_str());
    if (!data)
        return false;
    text->assign(data->begin(), data->end());
    return true;
}

void Folders(const std::string& path)
{
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        PortMakeDirectory(path.substr(0, at).c_str());
}

void Put(const std::string& path, const std::string& text, uint16_t date = kOldDate,
         uint16_t time = kOldTime, unsigned attributes = 0)
{
    Folders(path);
    ASSERT_EQ(MemPortPutFile(path.c_str(), text.data(), text.size()), 1) << path;
    PortHandle h = PortOpenRead(path.c_str());
    PortSetDosTime(h, date, time);
    PortClose(h);
    PortSetAttributes(path.c_str(), attributes);
}

// The profile functions writing (or removing) key=value: the key replaced where it is, a
// new key at the end of its section, a new section at the end of the file.
void WriteProfile(std::string* text, const std::string& section, const std::string& key,
                  const std::string& value, bool deletes)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text->size();) {
        size_t end = text->find("\r\n", at);
        end = end == std::string::npos ? text->size() : end;
        lines.push_back(text->substr(at, end - at));
        at = end + 2;
    }
    int inSection = -1, last = -1;
    for (size_t n = 0; n < lines.size(); n++) {
        const std::string& l = lines[n];
        if (!l.empty() && l[0] == '[') {
            if (inSection >= 0)
                break;
            if (Upper(l) == "[" + Upper(section) + "]")
                inSection = last = (int)n;
            continue;
        }
        if (inSection < 0)
            continue;
        if (!l.empty())
            last = (int)n;
        if (Upper(l.substr(0, l.find('='))) == Upper(key)) {
            if (deletes)
                lines.erase(lines.begin() + (long)n);
            else
                lines[n] = key + "=" + value;
            inSection = -2;
            break;
        }
    }
    if (deletes && inSection != -2)
        return;
    if (inSection >= 0)
        lines.insert(lines.begin() + last + 1, key + "=" + value);
    else if (inSection == -1) {
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
    }
    text->clear();
    for (const std::string& l : lines)
        *text += l + "\r\n";
}

const char kReg[] = "REGEDIT\r\nHKEY_CLASSES_ROOT\\.qdf = Quorvin.Document\r\n"
                    "HKEY_CLASSES_ROOT\\Quorvin.Document\\shell\\open\\command = "
                    "C:\\APP\\QUOR.EXE %1\r\n";

// Whether WIN.INI's [Extensions] is kept in the registry (as Wine keeps it), under this key.
bool gMapExtensions = false;
const char kExtensionsKey[] = "HKEY_CURRENT_USER\\EXTENSIONS";
bool Mapped(const std::string& file, const std::string& section)
{
    return gMapExtensions && Upper(file) == "C:\\WINDOWS\\WIN.INI" && Upper(section) == "EXTENSIONS";
}

// The registry and the Program Manager of the machine.
struct Machine {
    std::map<std::string, std::map<std::string, std::string>> registry;  // key -> name -> value
    std::set<std::string> groups, items;                                // "GROUP", "GROUP|TITLE"
    std::map<std::string, std::string> shortcuts;                       // item -> its file
    std::set<std::string> stores = {"registry", "menu"};                // those there

    static std::string Key(const std::string& key) { return Upper(key); }

    // Everything, as text, to compare two moments.
    std::string Snapshot() const
    {
        std::string out;
        for (const MemPortEntry& e : MemPortList()) {
            out += Upper(e.path);
            if (!e.directory) {
                std::string text;
                Read(e.path, &text);
                PortHandle h = PortOpenRead(e.path.c_str());
                uint16_t d = 0, t = 0;
                PortGetDosTime(h, &d, &t);
                PortClose(h);
                out += " " + std::to_string(d) + " " + std::to_string(t) + " " +
                       std::to_string(PortGetAttributes(e.path.c_str())) + " {" + text + "}";
            }
            out += "\n";
        }
        for (const auto& k : registry) {
            out += "[" + k.first + "]\n";
            for (const auto& v : k.second)
                out += v.first + "=" + v.second + "\n";
        }
        for (const std::string& g : groups)
            out += "group " + g + "\n";
        for (const std::string& i : items)
            out += "item " + i + "\n";
        for (const auto& i : shortcuts)
            out += "shortcut " + i.first + " {" + i.second + "}\n";
        for (const std::string& st : stores)
            out += "store " + st + "\n";
        return out;
    }
};

class MemoryState : public MachineState {
public:
    explicit MemoryState(Machine* m) : m_(m) {}
    FileState File(const std::string& path) override
    {
        FileState s;
        int attributes = PortGetAttributes(path.c_str());
        if (attributes < 0)
            return s;
        s.exists = true;
        s.folder = (attributes & PORT_ATTR_DIRECTORY) != 0;
        s.attributes = attributes & ~PORT_ATTR_DIRECTORY;
        std::string text;
        if (s.folder || !Read(path, &text))
            return s;
        s.size = (int64_t)text.size();
        s.checksum = FileChecksum(text.data(), text.size());
        PortHandle h = PortOpenRead(path.c_str());
        uint16_t d = 0, t = 0;
        PortGetDosTime(h, &d, &t);
        PortClose(h);
        s.date = PlanDosDateText(d, t);
        return s;
    }
    std::vector<std::string> Folder(const std::string& path) override
    {
        std::vector<std::string> names;
        for (const MemPortEntry& e : MemPortList())
            if (Upper(Parent(e.path)) == Upper(path))
                names.push_back(e.path.substr(e.path.rfind('\\') + 1));
        return names;
    }
    bool KeepCopy(const std::string& path, const std::string& copy) override
    {
        std::string text;
        FileState s = File(path);
        if (!Read(path, &text))
            return false;
        Folders(copy);
        PortHandle h = PortOpenRead(path.c_str());
        uint16_t d = 0, t = 0;
        PortGetDosTime(h, &d, &t);
        PortClose(h);
        Put(copy, text, d, t, (unsigned)s.attributes);
        return true;
    }
    bool IniValue(const std::string& file, const std::string& section, const std::string& key,
                  std::string* value) override
    {
        if (Mapped(file, section))
            return RegistryValue(kExtensionsKey, key, value);
        IniFile ini;
        IniFileLoad(&ini, file.c_str());
        bool found = false;
        for (const auto& kv : IniFileEntries(&ini, section.c_str()))
            if (!found && Upper(kv.first) == Upper(key)) {
                *value = kv.second;
                found = true;
            }
        IniFileFree(&ini);
        return found;
    }
    bool IniInText(const std::string& file, const std::string& section) override
    {
        return !Mapped(file, section);
    }
    bool IniSection(const std::string& file, const std::string& section) override
    {
        if (Mapped(file, section))
            return RegistryKey(kExtensionsKey);
        IniFile ini;
        IniFileLoad(&ini, file.c_str());
        bool found = false;
        for (const std::string& name : IniFileSections(&ini))
            found |= Upper(name) == Upper(section);
        IniFileFree(&ini);
        return found;
    }
    bool ReadText(const std::string& path, std::string* text) override { return Read(path, text); }
    bool RegistryKey(const std::string& key) override { return m_->registry.count(Upper(key)); }
    bool RegistryValue(const std::string& key, const std::string& name, std::string* value,
                       std::string* type = nullptr) override
    {
        auto k = m_->registry.find(Upper(key));
        if (k == m_->registry.end() || !k->second.count(Upper(name)))
            return false;
        *value = k->second.at(Upper(name));
        if (type)
            type->clear();  // strings only
        return true;
    }
    bool ProgmanGroup(const std::string& group) override { return m_->groups.count(Upper(group)); }
    FileState ProgmanItem(const std::string& group, const std::string& title) override
    {
        const std::string item = Upper(group) + "|" + Upper(title);
        FileState s;
        s.exists = m_->items.count(item) != 0;
        auto shortcut = m_->shortcuts.find(item);
        if (s.exists && shortcut != m_->shortcuts.end()) {
            s.size = (int64_t)shortcut->second.size();
            s.checksum = FileChecksum(shortcut->second.data(), shortcut->second.size());
        }
        return s;
    }
    bool Store(MachineStore store) override { return m_->stores.count(MachineStoreName(store)); }

private:
    Machine* m_;
};

// The record written to the in-memory port, line by line, as a host or Windows sink would.
class PortSink : public RecordSink {
public:
    std::string path;
    size_t lines = 0, lineLimit = SIZE_MAX;  // lines written; a full disk after lineLimit
    bool dead = false;                       // the run was killed: nothing more is written
    bool Append(const std::string& line) override
    {
        if (dead || lines >= lineLimit)
            return false;
        lines++;
        std::string text;
        Read(path, &text);
        text += line;
        Folders(path);
        return MemPortPutFile(path.c_str(), text.data(), text.size()) == 1;
    }
};

// The installer's stand-in: each kind of action done to the machine as setup does it.
class Installer : public PlanExecutor {
public:
    explicit Installer(Machine* m) : m_(m) {}
    int failAt = -1;  // the action (counted from 0) that fails
    int calls = 0;
    int killAt = -1;             // the action (counted from 0) killed before it is done
    PortSink* killed = nullptr;  // its sink then writes nothing more

    // A kill before the action at killAt does anything.
    bool Dies()
    {
        if (calls != killAt || !killed)
            return false;
        killed->dead = true;
        return true;
    }

    bool File(const PlanAction& a) override
    {
        if (Dies())
            return false;
        if (calls++ == failAt)
            return false;
        Put(a.target, a.member == "QUORREAD.RE_" ? kReg : "new " + a.member, kNewDate, kNewTime);
        return true;
    }
    bool Delete(const PlanAction& a) override
    {
        if (Dies())
            return false;
        calls++;
        std::string folder = Parent(a.pattern), pattern = a.pattern.substr(folder.size() + 1);
        MemoryState state(m_);
        for (const std::string& name : state.Folder(folder))
            if (NameMatchesPattern(name.c_str(), pattern.c_str()))
                PortDeleteFile((folder + "\\" + name).c_str());
        return true;
    }
    bool Ini(const PlanAction& a) override
    {
        if (Dies())
            return false;
        if (calls++ == failAt)
            return false;
        if (Mapped(a.file, a.iniSection)) {
            m_->registry[Upper(kExtensionsKey)][Upper(a.key)] = a.value;
            return true;
        }
        Folders(a.file);
        if (a.adds)
            return IniAddMultiEntry(a.file.c_str(), a.iniSection.c_str(), a.key.c_str(),
                                    a.value.c_str()) == 1;
        std::string text;
        Read(a.file, &text);
        WriteProfile(&text, a.iniSection, a.key, a.value, a.deletes);
        return MemPortPutFile(a.file.c_str(), text.data(), text.size()) == 1;
    }
    bool Registry(const PlanAction& a) override
    {
        if (Dies())
            return false;
        calls++;
        std::string text;
        if (!Read(a.file, &text))
            return false;
        for (const PlanRegistryEntry& e : PlanRegistryEntries(text)) {
            for (std::string k = e.key; k.find('\\') != std::string::npos; k = Parent(k))
                m_->registry[Upper(k)];
            m_->registry[Upper(e.key)][""] = e.value;
        }
        m_->stores.insert("registry");
        return true;
    }
    bool Association(const PlanAction& a) override { return Ini(a); }
    bool Progman(const PlanAction& a) override
    {
        if (Dies())
            return false;
        calls++;
        std::string group;
        for (const std::string& c : a.commands) {
            std::string name;
            std::vector<std::string> p;
            ProgmanCommandParts(c, &name, &p);
            if (Upper(name) == "CREATEGROUP") {
                m_->groups.insert(group = Upper(p[0]));
                m_->stores.insert("menu");
            }
            if (Upper(name) == "ADDITEM") {
                const std::string item = group + "|" + Upper(ProgmanItemTitle(p));
                m_->items.insert(item);
                m_->shortcuts[item] = "shortcut to " + p[0];
            }
        }
        return true;
    }
    bool TypeManager(const PlanAction& a) override
    {
        if (Dies())
            return false;
        calls++;
        for (const std::string& s : a.settings) {
            PlanAction ini;
            bool deletes;
            if (ParseTypeManagerSetting(s, &ini.file, &ini.iniSection, &ini.key, &ini.value,
                                        &deletes)) {
                ini.deletes = deletes;
                calls--;
                Ini(ini);
            }
        }
        return true;
    }

private:
    Machine* m_;
};

// Where the undo keeps the journal of its end (a temporary directory of the machine's).
const std::string kRecord = "C:\\APP\\INSTALL.LOG";
const std::string kJournal = "C:\\WINDOWS\\" + UndoJournalName(kRecord);

// The undo carried out on the machine; `calls` lists what it was asked, and a kill after
// `killAfter` steps (the calls, and the journal's writing and removal) ends it there.
class Undoer : public UndoExecutor {
public:
    explicit Undoer(Machine* m) : m_(m), state_(m) {}
    std::vector<std::string> calls;
    size_t killAfter = SIZE_MAX;
    size_t steps = 0;
    bool killed = false;

    bool WriteJournal(const std::string& text) override
    {
        return Alive() && MemPortPutFile(kJournal.c_str(), text.data(), text.size()) == 1;
    }
    bool RemoveJournal() override
    {
        return Alive() && (PortGetAttributes(kJournal.c_str()) < 0 ||
                           PortDeleteFile(kJournal.c_str()) == 1);
    }

    bool RemoveFile(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        FileState now = state_.File(a.path);
        if (!now.exists)
            return true;
        if (!SameFile(now, a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        return PortDeleteFile(a.path.c_str()) == 1;
    }
    bool RestoreFile(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        if (!SameFile(state_.File(a.path), a.expect))
            return Kept(UNDO_CHANGED_SINCE);
        std::string text;
        FileState copy = state_.File(a.copy);
        if (!Read(a.copy, &text))
            return false;
        uint16_t date = 0, time = 0;
        PortHandle h = PortOpenRead(a.copy.c_str());
        PortGetDosTime(h, &date, &time);
        PortClose(h);
        Put(a.path, text, date, time, (unsigned)copy.attributes);
        return true;
    }
    bool RemoveFolder(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        if (!state_.File(a.path).exists)
            return true;
        return MemPortRemoveDirectory(a.path.c_str()) == 1 || Kept("not empty");
    }
    bool SetIni(const UndoAction& a) override
    {
        if (Mapped(a.path, a.section)) {
            UndoAction value = a;
            value.path = kExtensionsKey;
            return SetRegistry(value);
        }
        if (!Call(a))
            return false;
        std::string text;
        Read(a.path, &text);
        WriteProfile(&text, a.section, a.key, a.value, a.removes);
        return MemPortPutFile(a.path.c_str(), text.data(), text.size()) == 1;
    }
    bool RemoveLine(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        IniDeleteEntries(a.path.c_str(), a.section.c_str(), a.key.c_str(), a.value.c_str(), 0);
        return true;
    }
    bool RemoveSection(const UndoAction& a) override
    {
        if (Mapped(a.path, a.section)) {
            UndoAction key = a;
            key.path = kExtensionsKey;
            return RemoveKey(key);
        }
        if (!Call(a))
            return false;
        std::string text;
        Read(a.path, &text);
        if (IniTextRemoveEmptySection(&text, a.section) == SECTION_NOT_EMPTY)
            return Kept("not empty");
        return MemPortPutFile(a.path.c_str(), text.data(), text.size()) == 1;
    }
    bool RemoveIniFile(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        std::string text;
        if (!Read(a.path, &text))
            return true;
        return IniTextBlank(text) ? PortDeleteFile(a.path.c_str()) == 1 : Kept("not empty");
    }
    bool SetRegistry(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        auto& values = m_->registry[Upper(a.path)];
        if (a.removes)
            values.erase(Upper(a.key));
        else
            values[Upper(a.key)] = a.value;
        return true;
    }
    bool RemoveKey(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        const std::string key = Upper(a.path);
        auto k = m_->registry.find(key);
        if (k == m_->registry.end())
            return true;
        for (const auto& other : m_->registry)
            if (other.first.compare(0, key.size() + 1, key + "\\") == 0)
                return Kept("not empty");
        if (!k->second.empty())
            return Kept("not empty");
        m_->registry.erase(k);
        return true;
    }
    bool DeleteItem(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        const std::string item = Upper(a.path) + "|" + Upper(a.key);
        if (!SameFile(state_.ProgmanItem(a.path, a.key), a.expect) && !a.expect.checksum.empty())
            return Kept(UNDO_CHANGED_SINCE);
        m_->items.erase(item);
        m_->shortcuts.erase(item);
        return true;
    }
    bool RemoveStore(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        bool empty = a.path == "menu" ? m_->groups.empty() : true;
        for (const auto& k : m_->registry)
            empty &= a.path != "registry" || k.second.empty();
        if (!empty)
            return Kept("not empty");
        m_->stores.erase(a.path);
        return true;
    }
    bool DeleteGroup(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        for (const std::string& i : m_->items)
            if (i.compare(0, a.path.size() + 1, Upper(a.path) + "|") == 0)
                return Kept("not empty");
        m_->groups.erase(Upper(a.path));
        return true;
    }
    bool RemoveRecord(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        return !state_.File(a.path).exists || PortDeleteFile(a.path.c_str()) == 1;
    }
    bool ReduceRecord(const UndoAction& a) override
    {
        if (!Call(a))
            return false;
        std::string text;
        return (Read(a.path, &text) && text == a.value) ||
               MemPortPutFile(a.path.c_str(), a.value.data(), a.value.size()) == 1;
    }

private:
    bool Alive()
    {
        if (steps >= killAfter) {
            killed = true;
            reason = "killed";
            return false;
        }
        steps++;
        return true;
    }
    bool Call(const UndoAction& a)
    {
        if (!Alive())
            return false;
        calls.push_back(UndoActionJson(a));
        return true;
    }
    bool Kept(const char* why)
    {
        result = "kept";
        reason = why;
        return true;
    }
    Machine* m_;
    MemoryState state_;
};

PlanAction FileAction(const std::string& member, const std::string& target)
{
    PlanAction a;
    a.kind = PLAN_FILE;
    a.member = member;
    a.target = target;
    return a;
}

PlanAction IniAction(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& value, bool adds = false)
{
    PlanAction a;
    a.kind = PLAN_INI;
    a.file = file;
    a.iniSection = section;
    a.key = key;
    a.value = value;
    a.adds = adds;
    return a;
}

// The sample installation: files into a new folder and over an older system file, a file
// a deletion pattern removes, INI settings (a new file, a value of WIN.INI that exists, a
// new section of WIN.INI, a repeatable line), the registration merge, the association in
// WIN.INI's [Extensions], the Program Manager's group and item and a type manager setting.
Plan SamplePlan()
{
    Plan plan;
    plan.product = "OQ2.0";
    plan.destination = "C:\\APP";
    PlanAction del;
    del.kind = PLAN_DELETE;
    del.pattern = "C:\\WINDOWS\\QUOR*.TMP";
    plan.actions.push_back(del);
    PlanAction reg = FileAction("QUORREAD.RE_", "C:\\APP\\QUORREAD.REG");
    plan.actions.push_back(reg);
    plan.actions.push_back(FileAction("QUOR.EX_", "C:\\APP\\QUOR.EXE"));
    plan.actions.push_back(FileAction("DATA.DAT", "C:\\APP\\DATA\\QUORVIEW.DAT"));
    plan.actions.push_back(FileAction("SHARED.DLL", "C:\\WINDOWS\\SYSTEM\\SHARED.DLL"));
    plan.actions.push_back(IniAction("C:\\APP\\QUOR.INI", "Paths", "Help", "C:\\APP\\Q.HLP"));
    plan.actions.push_back(IniAction("C:\\WINDOWS\\WIN.INI", "Orvex", "UseGDI", "1"));
    plan.actions.push_back(IniAction("C:\\WINDOWS\\WIN.INI", "Fonts", "Font", "Q.PFB", true));
    plan.actions.push_back(IniAction("C:\\WINDOWS\\WIN.INI", "windows", "Beep", "no"));
    PlanAction merge;
    merge.kind = PLAN_REGISTRY;
    merge.file = "C:\\APP\\QUORREAD.REG";
    merge.entries = PlanRegistryEntries(kReg);
    plan.actions.push_back(merge);
    PlanAction association = IniAction("C:\\WINDOWS\\WIN.INI", "Extensions", "qdf",
                                       "C:\\APP\\QUOR.EXE ^.qdf");
    association.kind = PLAN_ASSOCIATION;
    plan.actions.push_back(association);
    PlanAction progman;
    progman.kind = PLAN_PROGMAN;
    progman.group = "Quorvin";
    progman.commands = {"[CreateGroup(Quorvin)]", "[ShowGroup(Quorvin,1)]",
                        "[ReplaceItem(Reader)]", "[AddItem(C:\\APP\\QUOR.EXE,Reader)]",
                        "[ExitProgman(1)]"};
    plan.actions.push_back(progman);
    PlanAction tyx;
    tyx.kind = PLAN_TYPE_MANAGER;
    tyx.road = "settings";
    tyx.settings = {"C:\\WINDOWS\\TYX.INI [Settings] Private=on", "Windows restarts"};
    plan.actions.push_back(tyx);
    return plan;
}

// The machine before: WIN.INI with settings of its own, an older shared library, a
// leftover of an earlier version, the registry's association of the extension.
void SampleMachine(Machine* m)
{
    MemPortReset();
    PortMakeDirectory("C:\\WINDOWS");
    Put("C:\\WINDOWS\\WIN.INI",
        "[windows]\r\nload=\r\nBeep=yes\r\n\r\n[Fonts]\r\nArial=ARIAL.TTF\r\n"
        "[Extensions]\r\ntxt=notepad.exe ^.txt\r\n");
    Put("C:\\WINDOWS\\SYSTEM\\SHARED.DLL", "old shared", kOldDate, kOldTime, PORT_ATTR_ARCHIVE);
    Put("C:\\WINDOWS\\QUOR0001.TMP", "leftover");
    m->registry["HKEY_CLASSES_ROOT"];
    m->registry["HKEY_CLASSES_ROOT\\.QDF"][""] = "OldViewer.Document";
}

// A snapshot without the lines naming `text`.
std::string Without(const std::string& snapshot, const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < snapshot.size();) {
        size_t end = snapshot.find('\n', at);
        std::string line = snapshot.substr(at, end - at + 1);
        at = end + 1;
        if (line.find(text) == std::string::npos)
            out += line;
    }
    return out;
}

// How a run is stopped: a record line that cannot be written (a full disk after so many
// lines), or a kill before a file action is done.
struct Stop {
    size_t lineLimit = SIZE_MAX;
    int killAt = -1;
};

struct Installation {
    Machine machine;
    std::string before;  // the snapshot before, without what the deletion pattern removes
    std::string recordText;
    PlanRunResult install;
    bool recordFailed = false;

    void Install(const Plan& plan, int failAt = -1,
                 const std::function<void(Machine*)>& prepare = nullptr)
    {
        SampleMachine(&machine);
        if (prepare)
            prepare(&machine);
        before = Without(machine.Snapshot(), "QUOR0001.TMP");
        Run(plan, failAt);
        ASSERT_FALSE(recordFailed);
    }
    // A run on the machine as it is (a later installation continues the record).
    void Run(const Plan& plan, int failAt = -1, const Stop& stop = Stop())
    {
        Installer installer(&machine);
        installer.failAt = failAt;
        MemoryState state(&machine);
        PortSink sink;
        sink.path = "C:\\APP\\INSTALL.LOG";
        sink.lineLimit = stop.lineLimit;
        installer.killAt = stop.killAt;
        installer.killed = &sink;
        RecordingExecutor recording(&installer, &state, &sink);
        recordFailed = !recording.Begin(plan);
        if (!recordFailed)
            install = CarryOutPlan(plan, &recording);
        recordFailed |= recording.recordFailed();
        Read(sink.path, &recordText);
    }

    // The undo's plan from the record, or with from set, from the journal of its end.
    bool Plan(UndoPlan* plan, const std::string& from = kRecord, bool lastRunOnly = false)
    {
        std::string text, error;
        InstallRecord record;
        if (!Read(from, &text) || !(from == kRecord ? ReadInstallRecord(text, &record, &error)
                                                   : ReadUndoJournal(text, kRecord, &record)))
            return false;
        record.opened = kRecord;  // the file read, as the front ends name it
        MemoryState state(&machine);
        *plan = PlanUndo(record, &state, lastRunOnly);
        return true;
    }
    // The whole undo, run again while something failed (at most a few times).
    bool Undo()
    {
        for (int round = 0; round < 3; round++) {
            UndoPlan plan;
            if (!Plan(&plan))
                return true;  // no record left
            Undoer undo(&machine);
            if (CarryOutUndo(plan, &undo).completed)
                return true;
        }
        return false;
    }
};

std::vector<std::string> Kinds(const UndoPlan& plan)
{
    std::vector<std::string> kinds;
    for (const UndoAction& a : plan.actions)
        kinds.push_back(std::string(UndoKindName(a.kind)) + " " + a.path +
                        (a.section.empty() ? "" : " [" + a.section + "]") +
                        (a.key.empty() ? "" : " " + a.key));
    return kinds;
}

// What the executor is asked: every action but those kept or listed, in order.
std::vector<std::string> Asked(const UndoPlan& plan)
{
    std::vector<std::string> asked;
    for (const UndoAction& a : plan.actions)
        if (a.kind != UNDO_KEEP && a.kind != UNDO_LISTED)
            asked.push_back(UndoActionJson(a));
    return asked;
}

}  // namespace

// Everything the sample installation did comes back as it was, in the reverse order: the
// files it made go, the one it replaced and WIN.INI come back from their copies (WIN.INI
// byte for byte), the registry value that existed is set back and the keys it made go,
// the item and group go, the leftover a deletion pattern removed is listed, and the
// record, its copies and the folders it made go last. The executor is asked exactly what
// the plan (the dry run) lists, in its order.
TEST(Undo, TakesBackTheWholeInstallation)
{
    Installation run;
    run.Install(SamplePlan());
    ASSERT_TRUE(run.install.completed);
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    const std::vector<std::string> expected = {
        "remove C:\\WINDOWS\\TYX.INI",
        "delete-item Quorvin Reader",
        "delete-group Quorvin",
        "restore C:\\WINDOWS\\WIN.INI",
        "registry HKEY_CLASSES_ROOT\\Quorvin.Document\\shell\\open\\command",
        "remove-key HKEY_CLASSES_ROOT\\Quorvin.Document\\shell\\open\\command",
        "remove-key HKEY_CLASSES_ROOT\\Quorvin.Document\\shell\\open",
        "remove-key HKEY_CLASSES_ROOT\\Quorvin.Document\\shell",
        "remove-key HKEY_CLASSES_ROOT\\Quorvin.Document",
        "registry HKEY_CLASSES_ROOT\\.qdf",
        "remove C:\\APP\\QUORREAD.REG",
        "remove C:\\APP\\QUOR.INI",
        "restore C:\\WINDOWS\\SYSTEM\\SHARED.DLL",
        "remove C:\\APP\\DATA\\QUORVIEW.DAT",
        "remove C:\\APP\\QUOR.EXE",
        "listed C:\\WINDOWS\\QUOR0001.TMP",
        "remove-copy C:\\APP\\UNINSTAL\\F0000001.OLD",
        "remove-copy C:\\APP\\UNINSTAL\\F0000002.OLD",
        "remove-folder C:\\APP\\UNINSTAL",
        "remove-folder C:\\APP\\DATA",
        "remove-record C:\\APP\\INSTALL.LOG",
        "remove-folder C:\\APP",
    };
    EXPECT_EQ(Kinds(plan), expected);
    EXPECT_EQ(plan.actions[9].value, "OldViewer.Document");
    EXPECT_FALSE(plan.actions[9].removes);
    EXPECT_TRUE(plan.actions[4].removes);

    Undoer undo(&run.machine);
    UndoRunResult result = CarryOutUndo(plan, &undo);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(undo.calls, Asked(plan));
    EXPECT_EQ(run.machine.Snapshot(), run.before);
    // Run again, nothing is left to do and nothing is read as a record.
    UndoPlan again;
    EXPECT_FALSE(run.Plan(&again));
}

// Setup plans before the registration file is delivered, so its merge names no entries:
// the record reads them from the file as the merge is about to, and the undo is the same.
TEST(Undo, MergeWhoseEntriesThePlanCouldNotRead)
{
    Installation named, unnamed;
    named.Install(SamplePlan());
    Plan plan = SamplePlan();
    for (PlanAction& a : plan.actions)
        if (a.kind == PLAN_REGISTRY)
            a.entries.clear();
    unnamed.Install(plan);
    UndoPlan expected, got;
    ASSERT_TRUE(named.Plan(&expected));
    ASSERT_TRUE(unnamed.Plan(&got));
    EXPECT_EQ(Kinds(got), Kinds(expected));
    Undoer undo(&unnamed.machine);
    EXPECT_TRUE(CarryOutUndo(got, &undo).completed);
    EXPECT_EQ(unnamed.machine.Snapshot(), unnamed.before);
}

// Where a section of WIN.INI is kept in the registry, its settings are undone one by one
// (and the key removed when the installation made it) even where the file itself comes
// back whole.
TEST(Undo, SectionsKeptElsewhere)
{
    gMapExtensions = true;
    Installation run;
    run.Install(SamplePlan());
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    std::vector<std::string> kinds = Kinds(plan);
    EXPECT_EQ(std::vector<std::string>(kinds.begin() + 3, kinds.begin() + 6),
              (std::vector<std::string>{"ini C:\\WINDOWS\\WIN.INI [Extensions] qdf",
                                        "remove-section C:\\WINDOWS\\WIN.INI [Extensions]",
                                        "restore C:\\WINDOWS\\WIN.INI"}));
    Undoer undo(&run.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &undo).completed);
    gMapExtensions = false;
    EXPECT_EQ(run.machine.Snapshot(), run.before);
}

// Things a person changed after the installation are kept and reported; the rest of the
// same file is undone setting by setting, so WIN.INI keeps only the value they changed.
TEST(Undo, KeepsWhatChangedSince)
{
    Installation run;
    run.Install(SamplePlan());
    Put("C:\\APP\\QUOR.EXE", "patched by its user", kNewDate, kNewTime);
    std::string win;
    Read("C:\\WINDOWS\\WIN.INI", &win);
    WriteProfile(&win, "Orvex", "UseGDI", "2", false);
    MemPortPutFile("C:\\WINDOWS\\WIN.INI", win.data(), win.size());
    run.machine.registry["HKEY_CLASSES_ROOT\\.QDF"][""] = "Other.Document";
    Put("C:\\APP\\DATA\\MINE.QDF", "a document of the user");

    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    std::vector<std::string> kept;
    for (const UndoAction& a : plan.actions)
        if (a.kind == UNDO_KEEP)
            kept.push_back(a.path + ": " + a.reason);
    EXPECT_EQ(kept, (std::vector<std::string>{
                        "HKEY_CLASSES_ROOT\\.qdf @: changed since installation",
                        "C:\\WINDOWS\\WIN.INI [Orvex] UseGDI: changed since installation",
                        "C:\\APP\\QUOR.EXE: changed since installation"}));
    Undoer undo(&run.machine);
    UndoRunResult result = CarryOutUndo(plan, &undo);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(undo.calls, Asked(plan));

    Read("C:\\WINDOWS\\WIN.INI", &win);
    EXPECT_EQ(win, "[windows]\r\nload=\r\nBeep=yes\r\n\r\n[Fonts]\r\nArial=ARIAL.TTF\r\n"
                   "[Extensions]\r\ntxt=notepad.exe ^.txt\r\n[Orvex]\r\nUseGDI=2\r\n");
    EXPECT_EQ(run.machine.registry["HKEY_CLASSES_ROOT\\.QDF"][""], "Other.Document");
    EXPECT_EQ(run.machine.registry.count("HKEY_CLASSES_ROOT\\QUORVIN.DOCUMENT"), 0u);
    std::string text;
    EXPECT_TRUE(Read("C:\\APP\\QUOR.EXE", &text));
    EXPECT_TRUE(Read("C:\\APP\\DATA\\MINE.QDF", &text));
    EXPECT_FALSE(Read("C:\\APP\\DATA\\QUORVIEW.DAT", &text));
    EXPECT_FALSE(Read("C:\\APP\\INSTALL.LOG", &text));
    EXPECT_FALSE(Read("C:\\WINDOWS\\TYX.INI", &text));
    // The section the installation made still holds the changed value; the folders hold
    // the user's files.
    std::vector<std::string> notEmpty;
    for (size_t i = 0; i < plan.actions.size(); i++)
        if (result.steps[i].result == "kept" && plan.actions[i].kind != UNDO_KEEP)
            notEmpty.push_back(Kinds(plan)[i] + ": " + result.steps[i].reason);
    EXPECT_EQ(notEmpty, (std::vector<std::string>{
                            "remove-section C:\\WINDOWS\\WIN.INI [Orvex]: not empty",
                            "remove-folder C:\\APP\\DATA: not empty",
                            "remove-folder C:\\APP: not empty"}));
}

// What was there before: a group of the same name with an item of its own keeps both, an
// INI file and section that existed keep their other lines, a setting whose value was
// already the installed one is left.
TEST(Undo, LeavesWhatWasThereBefore)
{
    Installation run;
    run.Install(SamplePlan(), -1, [](Machine* m) {
        m->groups.insert("QUORVIN");
        m->items.insert("QUORVIN|OLD READER");
        Put("C:\\APP\\QUOR.INI", "[Paths]\r\nHelp=C:\\APP\\Q.HLP\r\n[Mine]\r\nx=1\r\n");
    });
    // The user's own change to the INI file makes it undone setting by setting.
    std::string ini;
    Read("C:\\APP\\QUOR.INI", &ini);
    ini += "y=2\r\n";
    MemPortPutFile("C:\\APP\\QUOR.INI", ini.data(), ini.size());
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    Undoer undo(&run.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &undo).completed);
    EXPECT_EQ(run.machine.groups, (std::set<std::string>{"QUORVIN"}));
    EXPECT_EQ(run.machine.items, (std::set<std::string>{"QUORVIN|OLD READER"}));
    Read("C:\\APP\\QUOR.INI", &ini);
    EXPECT_EQ(ini, "[Paths]\r\nHelp=C:\\APP\\Q.HLP\r\n[Mine]\r\nx=1\r\ny=2\r\n");
    for (const UndoAction& a : plan.actions)
        EXPECT_FALSE(a.path == "C:\\APP\\QUOR.INI" && a.kind != UNDO_KEEP) << UndoActionText(a);
}

// A shortcut is recorded with its checksum and goes only as the installation left it: an
// edited one is kept (and so its group), as a file is. A record written before shortcuts
// had checksums removes it as soon as it is there.
TEST(Undo, KeepsAnEditedShortcut)
{
    Installation run;
    run.Install(SamplePlan());
    EXPECT_NE(run.recordText.find("\"item\": \"item\", \"path\": \"Quorvin\", \"key\": "
                                  "\"Reader\", \"before\": {\"exists\": false}, \"after\": "
                                  "{\"exists\": true, \"size\": 27"),
              std::string::npos)
        << run.recordText;
    run.machine.shortcuts["QUORVIN|READER"] = "shortcut to C:\\APP\\QUOR.EXE /edited";
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    std::vector<std::string> kinds = Kinds(plan);
    EXPECT_EQ(std::vector<std::string>(kinds.begin() + 1, kinds.begin() + 3),
              (std::vector<std::string>{"keep Quorvin\\Reader Reader", "delete-group Quorvin"}));
    EXPECT_EQ(plan.actions[1].reason, UNDO_CHANGED_SINCE);
    Undoer undo(&run.machine);
    UndoRunResult result = CarryOutUndo(plan, &undo);
    EXPECT_TRUE(result.completed);
    EXPECT_EQ(result.steps[2].result, "kept");
    EXPECT_EQ(run.machine.items, (std::set<std::string>{"QUORVIN|READER"}));

    // The same edit under a record without the shortcut's checksum.
    Installation old;
    old.Install(SamplePlan());
    std::string text = old.recordText;
    const std::string withSum = "{\"exists\": true, \"size\": 27";
    size_t at = text.find(withSum);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('}', at) - at, "{\"exists\": true");
    MemPortPutFile("C:\\APP\\INSTALL.LOG", text.data(), text.size());
    old.machine.shortcuts["QUORVIN|READER"] = "edited";
    ASSERT_TRUE(old.Plan(&plan));
    EXPECT_EQ(Kinds(plan)[1], "delete-item Quorvin Reader");
    EXPECT_TRUE(plan.actions[1].expect.checksum.empty());
    Undoer oldUndo(&old.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &oldUndo).completed);
    EXPECT_TRUE(old.machine.items.empty());
}

// A machine that keeps its registry and menu in places the installation makes (a plain
// folder tree on the host): the record says it made them, and the undo removes them once
// nothing is left in them, after the keys and the group.
TEST(Undo, RemovesTheStoresTheInstallationMade)
{
    Installation run;
    run.Install(SamplePlan(), -1, [](Machine* m) {
        m->registry.clear();
        m->stores.clear();
    });
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    std::vector<std::string> kinds = Kinds(plan);
    auto after = [&](const std::string& what, const std::string& earlier) {
        auto w = std::find(kinds.begin(), kinds.end(), what);
        auto e = std::find(kinds.begin(), kinds.end(), earlier);
        return w != kinds.end() && e != kinds.end() && w > e;
    };
    EXPECT_TRUE(after("remove-store menu", "delete-group Quorvin")) << ::testing::PrintToString(kinds);
    EXPECT_TRUE(after("remove-store registry", "remove-key HKEY_CLASSES_ROOT\\.qdf"))
        << ::testing::PrintToString(kinds);
    Undoer undo(&run.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &undo).completed);
    EXPECT_EQ(run.machine.Snapshot(), run.before);

    // Where the stores were there before, the installation did not make them.
    Installation there;
    there.Install(SamplePlan());
    ASSERT_TRUE(there.Plan(&plan));
    for (const UndoAction& a : plan.actions)
        EXPECT_NE(a.kind, UNDO_REMOVE_STORE) << UndoActionText(a);
}

// A run that fails part-way leaves a record of what it did up to there, the failed action
// included; the undo of it leaves the machine as before.
TEST(Undo, RecordOfAFailedRun)
{
    Installation run;
    run.Install(SamplePlan(), 4);  // SHARED.DLL cannot be written: the run ends there
    ASSERT_FALSE(run.install.completed);
    EXPECT_NE(run.recordText.find("\"result\": \"failed\""), std::string::npos);
    EXPECT_EQ(run.recordText.find("WIN.INI"), std::string::npos);
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    Undoer undo(&run.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &undo).completed);
    EXPECT_EQ(run.machine.Snapshot(), run.before);
}

// The undo killed after any number of its steps: running it again completes it. Right
// before the record goes, the folders left to remove after it are written down as a
// journal outside them; a run that finds no record finishes from the journal, and the
// journal is gone at the end (the snapshot holds every file of the machine).
TEST(Undo, RunAgainAfterAKill)
{
    Installation first;
    first.Install(SamplePlan());
    UndoPlan full;
    ASSERT_TRUE(first.Plan(&full));
    const size_t steps = Asked(full).size() + 2;  // with the journal's writing and removal
    EXPECT_NE(UndoJournalText(full).find("\"path\": \"C:\\\\APP\""), std::string::npos);
    size_t fromJournal = 0;
    for (size_t kill = 0; kill < steps; kill++) {
        SCOPED_TRACE("killed after " + std::to_string(kill) + " steps");
        Installation run;
        run.Install(SamplePlan());
        UndoPlan plan;
        ASSERT_TRUE(run.Plan(&plan));
        Undoer killed(&run.machine);
        killed.killAfter = kill;
        CarryOutUndo(plan, &killed);
        EXPECT_TRUE(killed.killed);
        UndoPlan again;
        if (!run.Plan(&again)) {
            ASSERT_TRUE(run.Plan(&again, kJournal)) << "neither record nor journal";
            fromJournal++;
        }
        Undoer undo(&run.machine);
        EXPECT_TRUE(CarryOutUndo(again, &undo).completed);
        EXPECT_EQ(run.machine.Snapshot(), run.before);
    }
    // Killed before the last folder and before the journal's removal.
    EXPECT_EQ(fromJournal, 2u);
}

// A run stopped at any moment: a record line that cannot be written (a full disk at every
// line: the run ends before its next action; at the header nothing is changed at all), or a
// kill before any action is done. The record written ahead is enough: the undo (run again
// while something fails) leaves the machine as it was, and no record is left.
TEST(Undo, ARunStoppedAnywhereIsUndoneWhole)
{
    Installation whole;
    whole.Install(SamplePlan());
    size_t lines = 0;
    for (char c : whole.recordText)
        lines += c == '\n';
    ASSERT_EQ(lines, 1 + 2 * SamplePlan().actions.size());  // header, intent and confirmation
    std::vector<Stop> stops;
    for (size_t limit = 0; limit < lines; limit++)
        stops.push_back(Stop{limit, -1});
    for (int kill = 0; kill < (int)SamplePlan().actions.size(); kill++)
        stops.push_back(Stop{SIZE_MAX, kill});
    for (const Stop& stop : stops) {
        SCOPED_TRACE("stopped after " + std::to_string(stop.lineLimit) + " lines, killed at " +
                     std::to_string(stop.killAt));
        Installation run;
        SampleMachine(&run.machine);
        run.before = Without(run.machine.Snapshot(), "QUOR0001.TMP");
        run.Run(SamplePlan(), -1, stop);
        ASSERT_FALSE(run.install.completed);
        if (stop.lineLimit == 0) {
            EXPECT_EQ(Without(run.machine.Snapshot(), "QUOR0001.TMP"), run.before);
            continue;
        }
        EXPECT_TRUE(run.Undo());
        EXPECT_EQ(Without(run.machine.Snapshot(), "QUOR0001.TMP"), run.before);
    }
}

// What a stopped run left: the temporary files whose names a run's header wrote ahead
// (setup's "~QVxxxx.TMP", setuppack's ".setuppack-PID-N.tmp") go from the folders the record
// names; a name of another form, or of another start, stays.
TEST(Undo, LeftoversAreTheTemporaryFilesItsRunsNamed)
{
    struct Case {
        const char* temporaries;  // as the run's header says
        const char* name;         // a file in the destination
        bool removed;
    } cases[] = {
        {"~QV", "~QV1A2F.TMP", true},
        {"~QV", "~QVR0002.tmp", false},  // the start-up checks' probe
        {"~QV", "~QV1A2F.TMP.OLD", false},
        {".setuppack-7-", ".setuppack-7-12.tmp", true},
        {".setuppack-7-", ".setuppack-8-12.tmp", false},
        {"", "~QV1A2F.TMP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.temporaries) + " " + c.name);
        Installation run;
        run.Install(SamplePlan());
        const std::string left = std::string("C:\\APP\\") + c.name;
        Put(left, "left by a killed run");
        std::string text = run.recordText;
        const std::string none = "\"temporaries\": \"\"";
        ASSERT_NE(text.find(none), std::string::npos);
        text.replace(text.find(none), none.size(),
                     "\"temporaries\": \"" + std::string(c.temporaries) + "\"");
        MemPortPutFile(kRecord.c_str(), text.data(), text.size());
        UndoPlan plan;
        ASSERT_TRUE(run.Plan(&plan));
        const std::vector<std::string> kinds = Kinds(plan);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "remove-temporary " + left),
                  c.removed ? 1 : 0);
        Undoer undo(&run.machine);
        EXPECT_TRUE(CarryOutUndo(plan, &undo).completed);
        std::string after;
        EXPECT_EQ(Read(left, &after), !c.removed);
    }
}

// The second installation's copies and edits, for the tests of two runs: DATA and WIN.INI
// as a person left them between the runs, QUOR.INI given a line of theirs.
void EditBetweenRuns()
{
    Put("C:\\APP\\DATA\\QUORVIEW.DAT", "the person's data");
    std::string win;
    Read("C:\\WINDOWS\\WIN.INI", &win);
    WriteProfile(&win, "Orvex", "UseGDI", "person", false);
    MemPortPutFile("C:\\WINDOWS\\WIN.INI", win.data(), win.size());
}

// Two installations into one folder with a person's edits between them, then one
// uninstall: the runs are undone from the last, each against its own earlier state, so
// the edits survive (given back from the second run's copies), and the first run's copies
// keep their names (the second run's take new ones).
TEST(Undo, TwoRunsKeepWhatAPersonDidBetweenThem)
{
    Installation run;
    run.Install(SamplePlan());
    EditBetweenRuns();
    std::string copy1;
    ASSERT_TRUE(Read("C:\\APP\\UNINSTAL\\F0000001.OLD", &copy1));
    const std::string edited = Without(run.machine.Snapshot(), "INSTALL.LOG");
    run.Run(SamplePlan());
    ASSERT_TRUE(run.install.completed);
    std::string copy1After;
    ASSERT_TRUE(Read("C:\\APP\\UNINSTAL\\F0000001.OLD", &copy1After));
    EXPECT_EQ(copy1After, copy1) << "the second run's copy took the first one's name";

    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    Undoer undo(&run.machine);
    UndoRunResult result = CarryOutUndo(plan, &undo);
    EXPECT_TRUE(result.completed);
    std::string text;
    ASSERT_TRUE(Read("C:\\APP\\DATA\\QUORVIEW.DAT", &text));
    EXPECT_EQ(text, "the person's data");
    std::string value;
    MemoryState state(&run.machine);
    EXPECT_TRUE(state.IniValue("C:\\WINDOWS\\WIN.INI", "Orvex", "UseGDI", &value));
    EXPECT_EQ(value, "person");
    // What the first run made and the person did not touch is gone as before it.
    EXPECT_FALSE(Read("C:\\APP\\QUOR.EXE", &text));
    EXPECT_EQ(run.machine.registry["HKEY_CLASSES_ROOT\\.QDF"][""], "OldViewer.Document");
    (void)edited;
}

// RollbackOnFailure of a second installation undoes that run only: the first stays whole
// (its files, its record as it was) and can then be undone as before.
TEST(Undo, ARollbackUndoesOnlyItsOwnRun)
{
    Installation run;
    run.Install(SamplePlan());
    EditBetweenRuns();
    const std::string first = run.machine.Snapshot();
    run.Run(SamplePlan(), 4);  // SHARED.DLL cannot be written: the second run ends there
    ASSERT_FALSE(run.install.completed);
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan, kRecord, true));
    Undoer undo(&run.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &undo).completed);
    EXPECT_EQ(run.machine.Snapshot(), first);
    EXPECT_TRUE(run.Undo());
    std::string text;
    EXPECT_FALSE(Read(kRecord, &text));
    EXPECT_TRUE(Read("C:\\APP\\DATA\\QUORVIEW.DAT", &text));  // the person's, kept
    EXPECT_EQ(text, "the person's data");
}

// The record read is the record: a header naming another file, and copies named outside
// its own copy folder, make nothing but the record read and its own copies go.
TEST(Undo, TheRecordIsTheFileRead)
{
    Installation run;
    run.Install(SamplePlan());
    Put("C:\\MINE\\THESIS.DOC", "a person's thesis");
    std::string text = run.recordText;
    for (const std::string from : {"C:\\\\APP\\\\INSTALL.LOG", "C:\\\\APP\\\\UNINSTAL\\\\F0000002.OLD"})
        for (size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), "C:\\\\MINE\\\\THESIS.DOC");
    MemPortPutFile(kRecord.c_str(), text.data(), text.size());
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    for (const UndoAction& a : plan.actions)
        EXPECT_TRUE(a.path.find("THESIS") == std::string::npos || a.kind == UNDO_KEEP)
            << UndoActionText(a);
    Undoer undo(&run.machine);
    CarryOutUndo(plan, &undo);
    EXPECT_TRUE(Read("C:\\MINE\\THESIS.DOC", &text));
    EXPECT_EQ(text, "a person's thesis");
    EXPECT_FALSE(Read(kRecord, &text));
}

// A file kept because it changed since, whose copy from before holds what it replaced: the
// copy stays, and so does the record, reduced to what is kept; the uninstall says so and
// completes, and a second one changes nothing.
TEST(Undo, AKeptFileKeepsItsCopyAndTheRecord)
{
    Installation run;
    run.Install(SamplePlan());
    Put("C:\\WINDOWS\\SYSTEM\\SHARED.DLL", "patched by its user");
    UndoPlan plan;
    ASSERT_TRUE(run.Plan(&plan));
    Undoer undo(&run.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &undo).completed);
    std::string copy, record;
    EXPECT_TRUE(Read("C:\\APP\\UNINSTAL\\F0000001.OLD", &copy));
    EXPECT_EQ(copy, "old shared");
    ASSERT_TRUE(Read(kRecord, &record));
    EXPECT_NE(record.find("\"kind\": \"kept\""), std::string::npos) << record;
    EXPECT_NE(record.find("F0000001.OLD"), std::string::npos) << record;
    const std::string after = run.machine.Snapshot();
    ASSERT_TRUE(run.Plan(&plan));
    Undoer again(&run.machine);
    EXPECT_TRUE(CarryOutUndo(plan, &again).completed);
    EXPECT_EQ(run.machine.Snapshot(), after);
}

// Faults an undo must not have, a row each: a copy removed although an earlier step failed
// (a second run would have nothing to restore from); an INI file the installation made
// removed with the lines a person added to it since.
TEST(Undo, WhatAnUndoMustLeave)
{
    {
        SCOPED_TRACE("a failed step keeps the copies");
        Installation run;
        run.Install(SamplePlan());
        UndoPlan plan;
        ASSERT_TRUE(run.Plan(&plan));
        struct FailRestore : Undoer {
            using Undoer::Undoer;
            bool RestoreFile(const UndoAction&) override { return false; }
        } broken(&run.machine);
        EXPECT_FALSE(CarryOutUndo(plan, &broken).completed);
        std::string copy;
        EXPECT_TRUE(Read("C:\\APP\\UNINSTAL\\F0000001.OLD", &copy));
        EXPECT_TRUE(Read("C:\\APP\\UNINSTAL\\F0000002.OLD", &copy));
        EXPECT_TRUE(run.Undo());
        EXPECT_EQ(run.machine.Snapshot(), run.before);
    }
    {
        SCOPED_TRACE("an INI file it made keeps a person's lines");
        Installation run;
        run.Install(SamplePlan());
        std::string ini;
        Read("C:\\APP\\QUOR.INI", &ini);
        ini += "[Mine]\r\nx=1\r\n";
        MemPortPutFile("C:\\APP\\QUOR.INI", ini.data(), ini.size());
        EXPECT_TRUE(run.Undo());
        ASSERT_TRUE(Read("C:\\APP\\QUOR.INI", &ini));
        EXPECT_EQ(ini, "[Mine]\r\nx=1\r\n");
    }
}

// The undo's actions for a person: each kind its own text of the language library (a
// removed value and a value set back apart, a kept thing by its reason), the places filled
// in the translation's order, a part never read as a format.
TEST(UndoText, EveryActionHasItsTextAndPlaces)
{
    std::set<unsigned> numbers;
    for (int kind = UNDO_REMOVE_FILE; kind <= UNDO_KIND_LAST; kind++)
        for (bool removes : {false, true}) {
            UndoAction a;
            a.kind = (UndoKind)kind;
            a.removes = removes;
            a.reason = removes ? UNDO_COPY_MISSING : UNDO_CHANGED_SINCE;
            const UndoText t = UndoActionWords(a);
            // A store is only a plain folder tree's, never a Windows machine's.
            EXPECT_EQ(t.number == 0, a.kind == UNDO_REMOVE_STORE) << UndoKindName(a.kind);
            numbers.insert(t.number);
        }
    EXPECT_EQ(numbers.size(), (size_t)UNDO_KIND_LAST + 4);  // ini, registry and keep twice, 0
    UndoAction value;
    value.kind = UNDO_SET_REGISTRY;
    value.path = "HKEY_CLASSES_ROOT\\.qdf";
    value.value = "OldViewer.Document";
    const UndoText t = UndoActionWords(value);
    EXPECT_EQ(FillPlaces("%3 von %1 auf %4 zur\xFCcksetzen", t.parts),
              "@ von HKEY_CLASSES_ROOT\\.qdf auf OldViewer.Document zur\xFCcksetzen");
    struct Case {
        const char *format, *expected;
    } cases[] = {
        {"Remove %1", "Remove C:\\100%1.TXT"},
        {"%2%% of [%2] %5 %x %", "S% of [S]  %x %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillPlaces(c.format, {"C:\\100%1.TXT", "S"}), c.expected) << c.format;
}

// The record's reader: the lines written read back; a last line cut short by a kill is
// left out; anything else that is not a record line is refused with its line number.
// A registry value's data as the record keeps it and as SETUP.EXE /u= writes it back: the
// registry's type and bytes to the type word and text and back again, and texts that do not
// fit their type refused.
TEST(RegistryData, TypesAndTheirTextsBothWays)
{
    struct Case {
        uint32_t registryType;
        std::string bytes, type, value;
    } cases[] = {
        {1, std::string("text\0", 5), "", "text"},
        {2, std::string("%SystemRoot%\0", 13), "str(2)", "%SystemRoot%"},
        {4, std::string("\x10\0\0\x80", 4), "dword", "80000010"},
        {3, "\x01\xff", "hex", "01,ff"},
        {7, std::string("a\0\0", 3), "hex(7)", "61,00,00"},
        {11, std::string(8, '\x02'), "hex(b)", "02,02,02,02,02,02,02,02"},
        {3, "", "hex", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.value);
        std::string type, value, bytes;
        RegistryDataFromBytes(c.registryType, c.bytes, &type, &value);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(value, c.value);
        uint32_t registryType = 0;
        ASSERT_TRUE(RegistryDataToBytes(c.type, c.value, &registryType, &bytes));
        EXPECT_EQ(registryType, c.registryType);
        EXPECT_EQ(bytes, c.bytes);
    }
    const std::pair<const char*, const char*> refused[] = {
        {"dword", "10"}, {"dword", "0000001\n"}, {"hex", "0g"}, {"hex", "01,"},
        {"hex", "01\n[X]"}, {"hex(zz)", "01"}, {"qword", "01"},
    };
    for (const auto& r : refused)
        EXPECT_FALSE(RegistryDataWellFormed(r.first, r.second)) << r.first << " " << r.second;
    EXPECT_TRUE(RegistryDataWellFormed("str(2)", "any \"text\"\n"));
}

TEST(InstallRecord, ReadsBackAndRefuses)
{
    Installation run;
    run.Install(SamplePlan());
    InstallRecord record;
    std::string error;
    ASSERT_TRUE(ReadInstallRecord(run.recordText, &record, &error)) << error;
    EXPECT_EQ(record.destination, "C:\\APP");
    EXPECT_EQ(record.path, "C:\\APP\\INSTALL.LOG");
    ASSERT_EQ(record.actions.size(), SamplePlan().actions.size() + 1);
    const RecordItem& shared = record.actions[5].items.back();
    EXPECT_EQ(shared.path, "C:\\WINDOWS\\SYSTEM\\SHARED.DLL");
    EXPECT_EQ(shared.copy, "C:\\APP\\UNINSTAL\\F0000001.OLD");
    EXPECT_EQ(shared.before.file.date, "1999-01-02 03:04:06");
    EXPECT_EQ(shared.before.file.attributes, PORT_ATTR_ARCHIVE);
    EXPECT_EQ(shared.after.file.size, 14);

    const std::string text = run.recordText;
    const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* error;
    } cases[] = {
        {"cut short", text.substr(0, text.size() - 10), true, ""},
        {"no header", text.substr(text.find('\n') + 1), false, "it is not an installation record"},
        {"not json", "hello\n", false, "it is not an installation record"},
        {"bad middle line", text.substr(0, lastLine) + "{\"kind\": 1}\n" + text.substr(lastLine),
         false, "line 27 is not a record line"},
        {"a byte-order mark", "\xEF\xBB\xBF" + text, true, ""},
        {"a confirmation of nothing", text.substr(0, text.find('\n') + 1) + text.substr(lastLine),
         false, "line 2 is not a record line"},
        {"empty", "", false, "it is not an installation record"},
    };
    for (const Case& c : cases) {
        InstallRecord r;
        std::string e;
        EXPECT_EQ(ReadInstallRecord(c.text, &r, &e), c.ok) << c.name;
        EXPECT_EQ(e, c.error) << c.name;
        if (c.ok) {
            EXPECT_EQ(r.actions.size(), record.actions.size()) << c.name;
            EXPECT_EQ(r.actions.back().confirmed, c.text.size() >= text.size()) << c.name;
        }
    }
}

// A section the installation made leaves once nothing but blanks is in it; the rest of
// the text is untouched.
TEST(InstallRecord, RemovesEmptySections)
{
    struct Case {
        const char* text;
        const char* section;
        SectionRemoval result;
        const char* after;
    } cases[] = {
        {"[a]\r\nx=1\r\n[New]\r\n\r\n[b]\r\n", "new", SECTION_REMOVED, "[a]\r\nx=1\r\n[b]\r\n"},
        {"[a]\r\n[ New ]\r\n", "New", SECTION_REMOVED, "[a]\r\n"},
        {"[New]\r\n;mine\r\n", "New", SECTION_NOT_EMPTY, "[New]\r\n;mine\r\n"},
        {"[a]\r\ny=2\r\n", "New", SECTION_ABSENT, "[a]\r\ny=2\r\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(IniTextRemoveEmptySection(&text, c.section), c.result) << c.text;
        EXPECT_EQ(text, c.after);
    }
}
