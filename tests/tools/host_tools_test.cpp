// setuppack, dcl and mvarc run as a user would, against the rules that keep a user's files
// safe: the same file as input and output, links planted in the destination, a full disk,
// an interrupt, host paths outside code page 1252, names that hold control characters and
// --flat collisions; then one table of exit codes and summary lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "decompressor/encoder/mvenc.h"
#include "setup/core/payload.h"
#include "tests/common/tool_test.h"

using namespace tooltest;

static std::string g_bin;     // the folder holding the three tools
static std::string g_source;  // this test's source folder (its helper scripts)

namespace {

constexpr uint16_t DOS_DATE_1994 = (14 << 9) | (1 << 5) | 1;

Bytes Noise(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (auto& c : b) {
        seed = seed * 1103515245 + 12345;
        c = (uint8_t)(seed >> 16);
    }
    return b;
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct StoredMember {
    std::string name;
    Bytes data;
};

// A payload file of stored members, built byte by byte so that any name can be given.
void SavePayload(const fs::path& p, const std::vector<StoredMember>& members)
{
    std::string head = PAYLOAD_SIGNATURE + std::string(20, 'x') + PAYLOAD_SIGNATURE;
    Bytes file(head.begin(), head.end());
    file.push_back((uint8_t)members.size());
    file.push_back(0);
    for (const StoredMember& m : members) {
        PayloadEntry e{};
        e.size = (uint32_t)m.data.size();
        std::strncpy(e.name, m.name.c_str(), PAYLOAD_NAME_SIZE - 1);
        e.dosDate = DOS_DATE_1994;
        uint8_t raw[PAYLOAD_ENTRY_SIZE];
        PayloadEncodeEntry(&e, raw);
        file.insert(file.end(), raw, raw + sizeof raw);
    }
    const Bytes separator(PAYLOAD_SEPARATOR_SIZE, 0xFF);
    file.insert(file.end(), separator.begin(), separator.end());
    for (const StoredMember& m : members) {
        file.insert(file.end(), m.data.begin(), m.data.end());
        file.insert(file.end(), separator.begin(), separator.end());
    }
    Save(p, file);
}

// Names in a folder, the hidden temporary files included.
std::vector<std::string> Listing(const fs::path& d)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// An archive whose header lists only the first `listed` members while its coded stream
// holds them all; built here, as mvarc a stores no name that ends in a separator.
void SaveArchive(const fs::path& p, const std::vector<StoredMember>& members, size_t listed)
{
    const unsigned windowBits = 16;
    std::vector<MvHeaderEntry> entries;
    for (size_t i = 0; i < listed; i++)
        entries.push_back({members[i].name, "", (int32_t)members[i].data.size(), DOS_DATE_1994, 0});
    Bytes file = MvWriteHeader(entries, windowBits);
    MvEncoder encoder(windowBits);
    for (const StoredMember& m : members) {
        encoder.BeginMember(m.data.size());
        encoder.Write(m.data.data(), m.data.size());
        encoder.EndMember();
    }
    encoder.Finish();
    file.insert(file.end(), encoder.Output().begin(), encoder.Output().end());
    Save(p, file);
}

class HostTools : public ::testing::Test {
protected:
    fs::path dir = ScratchDir("host_tools_test");
    std::string out;  // both streams of the last run
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::string& args) { return RunCommand(args, dir / "log.txt", &out); }

    // A command run with --json: its lines keep to the documented schema (checked by
    // check_json_lines.py, which prints one line a record), its records and exit code as
    // the table says. The last command's lines stay in dir/json.
    struct JsonCase {
        std::string command;
        int code;
        std::string records;
    };
    void ExpectRecords(const std::vector<JsonCase>& cases)
    {
        std::string checker = "python3 " + Quote(g_source + "/check_json_lines.py");
        for (const JsonCase& c : cases) {
            EXPECT_EQ(Run("{ " + c.command + " 2>/dev/null; echo $? > " + Quote(dir / "code") +
                          "; } | tee " + Quote(dir / "json") + " | " + checker),
                      0)
                << c.command << "\n"
                << out;
            EXPECT_EQ(out, c.records) << c.command;
            EXPECT_EQ(Text(Load(dir / "code")), std::to_string(c.code) + "\n") << c.command;
        }
    }
    // Starts a tool in the background, both its streams going to `log`.
    pid_t Start(const char* tool, std::vector<std::string> args, const fs::path& log)
    {
        std::string path = Tool(tool);
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv{path.data()};
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            dup2(fd, 2);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }
    std::string Tool(const char* name) { return g_bin + "/" + name; }

    // An archive of the files under dir/src/<folder>, made by mvarc a run in that folder.
    void MakeArchive(const fs::path& archive, const std::vector<StoredMember>& files)
    {
        fs::path src = dir / ("src_" + archive.filename().string());
        fs::remove_all(src);
        for (const StoredMember& f : files) {
            fs::create_directories((src / f.name).parent_path());
            Save(src / f.name, f.data);
        }
        std::string names;
        for (const StoredMember& f : files)
            names += " " + Quote(f.name);
        ASSERT_EQ(
            Run("cd " + Quote(src) + " && " + Tool("mvarc") + " a -w 16 " + Quote(archive) + names),
            0)
            << out;
    }
};

TEST_F(HostTools, InputAndOutputNamingTheSameFileAreRefused)
{
    Bytes text = Noise(5000, 1);
    Save(dir / "f", text);
    ASSERT_EQ(Run(Tool("dcl") + " implode " + Quote(dir / "f") + " " + Quote(dir / "f.imp")), 0)
        << out;
    Bytes packed = Load(dir / "f.imp");
    fs::create_symlink("f", dir / "f.link");
    MakeArchive(dir / "self.mv", {{"self.mv", text}});
    SavePayload(dir / "SELF.EXE", {{"SELF.EXE", text}});
    Bytes archive = Load(dir / "self.mv"), payload = Load(dir / "SELF.EXE");

    struct Case {
        std::string command;
        fs::path file;
        Bytes kept;
    } cases[] = {
        {Tool("dcl") + " implode " + Quote(dir / "f") + " " + Quote(dir / "f"), dir / "f", text},
        {Tool("dcl") + " explode " + Quote(dir / "f.imp") + " " + Quote(dir / "f.imp"),
         dir / "f.imp", packed},
        {Tool("dcl") + " implode - " + Quote(dir / "f") + " < " + Quote(dir / "f.link"), dir / "f",
         text},
        // Standard output appending to the input (the file size limit stops a tool that
        // feeds on its own output).
        {"{ ulimit -f 1000; " + Tool("dcl") + " implode " + Quote(dir / "f") + " - >> " +
             Quote(dir / "f") + "; }",
         dir / "f", text},
        {"{ ulimit -f 1000; " + Tool("dcl") + " implode - - < " + Quote(dir / "f") + " >> " +
             Quote(dir / "f") + "; }",
         dir / "f", text},
        {Tool("mvarc") + " x " + Quote(dir / "self.mv") + " -d " + Quote(dir), dir / "self.mv",
         archive},
        {Tool("setuppack") + " x " + Quote(dir / "SELF.EXE") + " -d " + Quote(dir),
         dir / "SELF.EXE", payload},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.command), 2) << c.command << "\n" << out;
        EXPECT_NE(out.find("being read"), std::string::npos) << out;
        EXPECT_EQ(Load(c.file), c.kept) << c.command;
    }
    // The installer built over its own image.
    Bytes image = Noise(3000, 2);
    std::memcpy(image.data() + 100, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
    Save(dir / "image.exe", image);
    fs::create_directories(dir / "files");
    Save(dir / "UNPACK.INI", std::string("[InstallPgm]\r\n1=1,SETUP.EXE,3000,N,.\r\n"));
    EXPECT_EQ(Run(Tool("setuppack") + " build --image " + Quote(dir / "image.exe") + " --script " +
                  Quote(dir / "UNPACK.INI") + " --files " + Quote(dir / "files") + " -o " +
                  Quote(dir / "image.exe")),
              2)
        << out;
    EXPECT_EQ(Load(dir / "image.exe"), image);
}

TEST_F(HostTools, NoLinkBelowTheDestinationIsFollowed)
{
    fs::create_directories(dir / "outside");
    Save(dir / "outside" / "victim", std::string("precious"));
    MakeArchive(dir / "a.mv", {{"docs/a.txt", Noise(300, 3)}, {"b.txt", Noise(300, 4)}});
    SavePayload(dir / "P.EXE", {{"B.TXT", Noise(300, 5)}});

    struct Case {
        const char* tool;
        fs::path archive;
        const char* member;
    } cases[] = {
        {"mvarc", dir / "a.mv", "b.txt"},
        {"setuppack", dir / "P.EXE", "B.TXT"},
    };
    for (const Case& c : cases) {
        // A link under a member's name, one that dangles, and a folder that is a link.
        fs::path d1 = dir / (std::string(c.tool) + "1"), d2 = dir / (std::string(c.tool) + "2");
        fs::create_directories(d1);
        fs::create_directories(d2);
        fs::create_symlink(dir / "outside" / "victim", d1 / c.member);
        fs::create_symlink(dir / "outside" / "new", d2 / c.member);
        fs::create_directory_symlink(dir / "outside", d1 / "docs");
        for (const fs::path& d : {d1, d2}) {
            EXPECT_EQ(Run(Tool(c.tool) + " x " + Quote(c.archive) + " -d " + Quote(d)), 2) << out;
            EXPECT_NE(out.find("symbolic link"), std::string::npos) << out;
            EXPECT_TRUE(fs::is_symlink(d / c.member));
        }
        EXPECT_EQ(Text(Load(dir / "outside" / "victim")), "precious") << c.tool;
        EXPECT_EQ(Listing(dir / "outside"), (std::vector<std::string>{"victim"})) << c.tool;
    }
    EXPECT_TRUE(fs::exists(dir / "mvarc2" / "docs" / "a.txt"));  // a real folder is fine
}

// Mounts a small tmpfs (root only); skipped, not passed, without it.
class FullDisk : public HostTools {
protected:
    fs::path mnt = dir / "mnt";
    bool mounted = false;
    void SetUp() override
    {
        fs::create_directories(mnt);
        if (geteuid() != 0 || mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "needs root to mount a small tmpfs";
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            umount(mnt.c_str());
        HostTools::TearDown();
    }
};

TEST_F(FullDisk, TheOldFileSurvives)
{
    Bytes big = Noise(200000, 6);  // more than the file system holds
    MakeArchive(dir / "a.mv", {{"big.bin", big}});
    SavePayload(dir / "P.EXE", {{"BIG.BIN", big}});
    Save(dir / "big", big);
    ASSERT_EQ(Run(Tool("dcl") + " implode " + Quote(dir / "big") + " " + Quote(dir / "big.imp")), 0)
        << out;

    std::string commands[] = {
        Tool("mvarc") + " x " + Quote(dir / "a.mv") + " -d " + Quote(mnt),
        Tool("setuppack") + " x " + Quote(dir / "P.EXE") + " -d " + Quote(mnt),
        Tool("dcl") + " explode " + Quote(dir / "big.imp") + " " + Quote(mnt / "big.bin"),
    };
    for (const std::string& command : commands) {
        for (const char* name : {"big.bin", "BIG.BIN"})
            Save(mnt / name, std::string("old copy"));
        EXPECT_EQ(Run(command), 2) << command << "\n" << out;
        EXPECT_NE(out.find("no space left on device"), std::string::npos) << out;
        for (const char* name : {"big.bin", "BIG.BIN"})
            EXPECT_EQ(Text(Load(mnt / name)), "old copy") << command;
        EXPECT_EQ(Listing(mnt), (std::vector<std::string>{"BIG.BIN", "big.bin"})) << command;
    }
}

// Starts the tool reading its input from a pipe, feeds part of the input, waits for the
// temporary file, interrupts the tool and checks what is left.
TEST_F(HostTools, AnInterruptLeavesNoPartialFile)
{
    Bytes big = Noise(1000000, 7);
    MakeArchive(dir / "a.mv", {{"big.bin", big}});
    Save(dir / "big", big);
    ASSERT_EQ(Run(Tool("dcl") + " implode " + Quote(dir / "big") + " " + Quote(dir / "big.imp")), 0)
        << out;

    struct Case {
        const char* tool;
        std::vector<std::string> args;
        fs::path input;
    } cases[] = {
        {"mvarc", {"x", (dir / "fifo").string(), "-d", (dir / "dest").string()}, dir / "a.mv"},
        {"dcl",
         {"explode", (dir / "fifo").string(), (dir / "dest" / "big.bin").string()},
         dir / "big.imp"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "dest");
        fs::create_directories(dir / "dest");
        Save(dir / "dest" / "big.bin", std::string("old copy"));
        fs::remove(dir / "fifo");
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
        pid_t pid = Start(c.tool, c.args, "/dev/null");
        int fifo = open((dir / "fifo").c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0);
        Bytes input = Load(c.input);
        size_t half = input.size() / 2;
        ASSERT_EQ(write(fifo, input.data(), half), (ssize_t)half);
        bool sawTemporary = false;
        for (int tries = 0; tries < 500 && !sawTemporary; tries++) {
            sawTemporary = Listing(dir / "dest").size() == 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(sawTemporary) << c.tool;
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fifo);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << c.tool << " " << status;
        EXPECT_EQ(Listing(dir / "dest"), (std::vector<std::string>{"big.bin"})) << c.tool;
        EXPECT_EQ(Text(Load(dir / "dest" / "big.bin")), "old copy") << c.tool;
    }
}

// Files are written on a thread of their own while the next members decode. An interrupt
// at any moment of a run of many files, in many folders, leaves every file either whole or
// absent and no temporary file behind (the handler runs on the decoding thread while the
// writer may be between a create and its record). The moments spread over the time a
// whole run takes on this machine.
TEST_F(HostTools, AnInterruptAtAnyMomentLeavesWholeFilesOnly)
{
    std::vector<StoredMember> files;
    for (int k = 0; k < 800; k++)
        files.push_back({"d" + std::to_string(k / 25) + "/f" + std::to_string(k) + ".bin",
                         Noise(k % 100 == 0 ? 50000 : 300 + k, 100 + k)});
    MakeArchive(dir / "many.mv", files);
    fs::path dest = dir / "dest";
    // What is in dest: each file one of the members, whole.
    auto expectWholeFiles = [&](const std::string& when) {
        int found = 0;
        for (const auto& e : fs::recursive_directory_iterator(dest)) {
            if (!e.is_regular_file())
                continue;
            std::string relative = fs::relative(e.path(), dest).string();
            auto member = std::find_if(files.begin(), files.end(),
                                       [&](const StoredMember& f) { return f.name == relative; });
            EXPECT_NE(member, files.end()) << "left behind " << when << ": " << relative;
            EXPECT_TRUE(member == files.end() || Load(e.path()) == member->data)
                << relative << " " << when;
            found++;
        }
        return found;
    };
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(Tool("mvarc") + " x " + Quote(dir / "many.mv") + " -d " + Quote(dest)), 0) << out;
    auto whole = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(expectWholeFiles("after a whole run"), (int)files.size());

    const int moments = 20;
    int cut = 0;
    for (int i = 0; i < moments; i++) {
        fs::remove_all(dest);
        pid_t pid = Start("mvarc", {"x", (dir / "many.mv").string(), "-d", dest.string()},
                          dir / "log.txt");
        std::this_thread::sleep_for(whole * i / moments);
        kill(pid, i % 2 ? SIGINT : SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!fs::exists(dest))
            continue;
        int found = expectWholeFiles("after an interrupt at " + std::to_string(i) + "/20");
        cut += WIFSIGNALED(status) && found > 0;
    }
    EXPECT_GT(cut, 0);  // some runs were cut short midway
}

// A tree of one file a folder, extracted with few handles allowed: the folders the run
// leaves while their files are still on their way to the writer are not all held open.
TEST_F(HostTools, ManyFoldersNeedFewHandles)
{
    std::vector<StoredMember> files;
    for (int k = 0; k < 400; k++)
        files.push_back({"d" + std::to_string(k) + "/e/f.txt", Noise(20, k)});
    MakeArchive(dir / "folders.mv", files);
    ASSERT_EQ(Run("ulimit -n 100 && " + Tool("mvarc") + " x " + Quote(dir / "folders.mv") +
                  " -d " + Quote(dir / "out")),
              0)
        << out;
    for (const StoredMember& f : files)
        ASSERT_TRUE(Load(dir / "out" / f.name) == f.data) << f.name;
}

// Records and messages come in member order, also for a member whose name was met before
// (refused, or kept under another name) while earlier files are still on their way.
TEST_F(HostTools, RecordsAndMessagesKeepMemberOrderAroundNamesMetBefore)
{
    SaveArchive(dir / "twice.mv",
                {{"a.txt", Noise(100, 61)}, {"b.txt", Noise(100, 62)}, {"a.txt", Noise(100, 63)},
                 {"c.txt", Noise(100, 64)}},
                4);
    std::string extract = Tool("mvarc") + " x " + Quote(dir / "twice.mv") + " -d ";
    ASSERT_EQ(Run(extract + Quote(dir / "out") +
                  " --json 2>/dev/null | sed -n 's/.*\"name\": \"\\([^\"]*\\)\".*\"result\": \"\\([a-z]*\\)\".*/\\1 \\2/p'"),
              0);
    EXPECT_EQ(out, "a.txt ok\nb.txt ok\na.txt failed\nc.txt ok\n");
    // The notice for the name kept under another one follows the refusal of the file before.
    fs::create_directories(dir / "both");
    fs::create_symlink(dir / "twice.mv", dir / "both" / "b.txt");
    ASSERT_EQ(Run(extract + Quote(dir / "both") + " --keep-both 2>&1 >/dev/null | head -n 2"), 0);
    EXPECT_EQ(out, "mvarc: b.txt: cannot replace the existing file: symbolic link (not followed)\n"
                   "mvarc: a.txt: extracted as a~2.txt: an earlier member has the same name\n");
}

// The archive comes through a pipe, so the run can be held between members: once the first
// member is in its folder (the second one being decoded), the folder is moved away and a
// link to another folder put in its place. The members that follow in the same folder still
// go where the first one went (the folder as it was entered); one that comes back to the
// folder after another folder meets the link and is refused. Nothing lands behind the link.
TEST_F(HostTools, AFolderSwappedForALinkDuringTheRunIsNotFollowed)
{
    fs::create_directories(dir / "outside");
    MakeArchive(dir / "a.mv", {{"docs/1.txt", Noise(100, 11)},
                               {"docs/2.bin", Noise(300000, 12)},
                               {"docs/3.txt", Noise(100, 13)},
                               {"other/4.txt", Noise(100, 14)},
                               {"docs/5.txt", Noise(100, 15)}});
    fs::path dest = dir / "dest", fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t pid = Start("mvarc", {"x", fifo.string(), "-d", dest.string()}, dir / "log.txt");
    int pipe = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(pipe, 0);
    Bytes input = Load(dir / "a.mv");
    const size_t first = 40000;  // past the first member, well short of the second's end
    ASSERT_EQ(write(pipe, input.data(), first), (ssize_t)first);
    bool sawFirst = false;
    for (int tries = 0; tries < 500 && !sawFirst; tries++) {
        sawFirst = fs::exists(dest / "docs" / "1.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(sawFirst);
    fs::rename(dest / "docs", dir / "moved");
    fs::create_directory_symlink(dir / "outside", dest / "docs");
    ASSERT_EQ(write(pipe, input.data() + first, input.size() - first),
              (ssize_t)(input.size() - first));
    close(pipe);
    int status = 0;
    waitpid(pid, &status, 0);
    Bytes log = Load(dir / "log.txt");
    out.assign(log.begin(), log.end());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << "\n" << out;
    EXPECT_NE(out.find("docs/5.txt: cannot enter the folder docs: symbolic link"),
              std::string::npos)
        << out;
    EXPECT_EQ(Listing(dir / "outside"), std::vector<std::string>{});
    EXPECT_EQ(Listing(dir / "moved"), (std::vector<std::string>{"1.txt", "2.bin", "3.txt"}));
    EXPECT_EQ(Load(dir / "moved" / "2.bin"), Noise(300000, 12));
    EXPECT_TRUE(fs::exists(dest / "other" / "4.txt"));
}

TEST_F(HostTools, HostPathsOutsideCodePage1252Work)
{
    fs::path home =
        dir / "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";  // Cyrillic
    fs::path target =
        dir / "\xE3\x83\x98\xE3\x83\xAB\xE3\x83\x97" / "\xCE\x95\xCE\xBB";  // Japanese, Greek
    fs::create_directories(home);
    Bytes data = Noise(2000, 8);
    MakeArchive(home / "a.mv", {{"a.txt", data}});
    SavePayload(home / "P.EXE", {{"A.TXT", data}});
    Save(home / "a.txt", data);

    std::string commands[] = {
        Tool("mvarc") + " l " + Quote(home / "a.mv"),
        Tool("mvarc") + " x " + Quote(home / "a.mv") + " -d " + Quote(target / "m"),
        Tool("setuppack") + " l " + Quote(home / "P.EXE"),
        Tool("setuppack") + " x " + Quote(home / "P.EXE") + " -d " + Quote(target / "s"),
        Tool("dcl") + " implode " + Quote(home / "a.txt") + " " + Quote(target / "a.imp"),
        Tool("dcl") + " explode " + Quote(target / "a.imp") + " " + Quote(target / "d.txt"),
    };
    for (const std::string& command : commands)
        EXPECT_EQ(Run(command), 0) << command << "\n" << out;
    EXPECT_EQ(Load(target / "m" / "a.txt"), data);
    EXPECT_EQ(Load(target / "s" / "A.TXT"), data);
    EXPECT_EQ(Load(target / "d.txt"), data);
}

TEST_F(HostTools, ControlCharactersInNamesAreShownEscaped)
{
    MakeArchive(dir / "a.mv", {{"a\x1B[2Jb\nc.txt", Noise(100, 9)}});
    SavePayload(dir / "P.EXE", {{"A\x1B[2J\n.TXT", Noise(100, 10)}});
    std::string commands[] = {
        Tool("mvarc") + " l " + Quote(dir / "a.mv"),
        Tool("mvarc") + " t --verbose " + Quote(dir / "a.mv"),
        Tool("mvarc") + " x " + Quote(dir / "a.mv") + " -d " + Quote(dir / "m") + " --verbose",
        Tool("setuppack") + " l " + Quote(dir / "P.EXE"),
        Tool("setuppack") + " x " + Quote(dir / "P.EXE") + " -d " + Quote(dir / "s") + " --verbose",
    };
    for (const std::string& command : commands) {
        EXPECT_EQ(Run(command), 0) << command << "\n" << out;
        EXPECT_EQ(out.find('\x1B'), std::string::npos) << command << "\n" << out;
        EXPECT_NE(out.find("\\033[2J"), std::string::npos) << command << "\n" << out;
        EXPECT_NE(out.find("\\n"), std::string::npos) << command << "\n" << out;
    }
}

TEST_F(HostTools, SameNamesAreRefusedOrNumbered)
{
    Bytes first = Noise(100, 11), second = Noise(100, 12);
    MakeArchive(dir / "a.mv", {{"one/a.txt", first}, {"two/a.txt", second}});
    SavePayload(dir / "P.EXE", {{"a.txt", first}, {"a.txt", second}});
    std::string extractors[] = {
        Tool("mvarc") + " x --flat " + Quote(dir / "a.mv"),
        Tool("setuppack") + " x " + Quote(dir / "P.EXE"),
    };
    for (const std::string& x : extractors) {
        fs::remove_all(dir / "one");
        fs::remove_all(dir / "both");
        EXPECT_EQ(Run(x + " -d " + Quote(dir / "one")), 2) << x << "\n" << out;
        EXPECT_NE(out.find("a.txt: not extracted: an earlier member has the same name"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("Extracted 1 of 2 members"), std::string::npos) << out;
        EXPECT_EQ(Load(dir / "one" / "a.txt"), first) << x;

        EXPECT_EQ(Run(x + " --keep-both -d " + Quote(dir / "both")), 0) << x << "\n" << out;
        EXPECT_EQ(Load(dir / "both" / "a.txt"), first) << x;
        EXPECT_EQ(Load(dir / "both" / "a~2.txt"), second) << x;
    }
}

TEST_F(HostTools, AMemberNamingAFolderMakesTheFolder)
{
    Bytes data = Noise(400, 20);
    SaveArchive(dir / "f.mv", {{"docs\\", {}}, {"docs\\a.txt", data}, {"notes\\..", {}}}, 3);
    EXPECT_EQ(Run(Tool("mvarc") + " x " + Quote(dir / "f.mv") + " -d " + Quote(dir / "out")), 0)
        << out;
    EXPECT_TRUE(fs::is_directory(dir / "out" / "docs"));
    EXPECT_TRUE(fs::is_directory(dir / "out" / "notes"));
    EXPECT_EQ(Load(dir / "out" / "docs" / "a.txt"), data);
    EXPECT_NE(out.find("Extracted 1 of 1 member to"), std::string::npos) << out;
}

// Standard output on a full device: every tool says so and fails, the summary included.
TEST_F(HostTools, StandardOutputThatCannotBeWrittenFails)
{
    fs::create_directories(dir / "files");
    Save(dir / "files" / "A.TXT", std::string("hi\r\n"));
    Save(dir / "U.INI", std::string("[InstallOptions]\r\nProduct=X\r\nVersion=1\r\n"
                                    "DefAppDiskDrive=C:\r\nDefAppDir=\\X\r\n"
                                    "[InstallPgm]\r\n1=1,A.TXT,4,N,.\r\n"));
    MakeArchive(dir / "a.mv", {{"a.txt", Noise(300, 24)}});
    SavePayload(dir / "P.EXE", {{"A.TXT", Noise(300, 24)}});
    std::string plan = Tool("setuppack") + " plan --script " + Quote(dir / "U.INI") + " --files " +
                       Quote(dir / "files");
    std::string commands[] = {
        plan,
        plan + " --json",
        Tool("setuppack") + " l " + Quote(dir / "P.EXE"),
        Tool("setuppack") + " t " + Quote(dir / "P.EXE"),
        Tool("setuppack") + " x " + Quote(dir / "P.EXE") + " -d " + Quote(dir / "s"),
        Tool("mvarc") + " l " + Quote(dir / "a.mv"),
        Tool("mvarc") + " t " + Quote(dir / "a.mv"),
        Tool("mvarc") + " x " + Quote(dir / "a.mv") + " -d " + Quote(dir / "m"),
        Tool("mvarc") + " a " + Quote(dir / "b.mv") + " " + Quote(dir / "U.INI"),
        Tool("dcl") + " implode " + Quote(dir / "U.INI") + " " + Quote(dir / "u.imp"),
        Tool("setuppack") + " --help",
        Tool("mvarc") + " --version",
    };
    for (const std::string& command : commands) {
        EXPECT_EQ(Run("{ " + command + " > /dev/full; }"), 2) << command << "\n" << out;
        EXPECT_NE(out.find(": standard output: cannot write: no space left on device"),
                  std::string::npos)
            << command << "\n"
            << out;
    }
}

// Stopped by the file size limit, mvarc a removes its temporary volume as the other tools do.
TEST_F(HostTools, TheFileSizeLimitLeavesNoTemporaryVolume)
{
    fs::create_directories(dir / "src");
    Save(dir / "src" / "big", Noise(300000, 23));
    Run("cd " + Quote(dir / "src") + " && (ulimit -f 64; exec " + Tool("mvarc") +
        " a -w 16 ../a.mv big)");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"log.txt", "src"})) << out;
}

// A target that is read-only or a symbolic link is refused by every tool that writes a named
// file; -o lets mvarc a replace a read-only archive.
TEST_F(HostTools, ATargetThatIsReadOnlyOrALinkIsKept)
{
    Save(dir / "f", Noise(2000, 25));
    Bytes image = Noise(3000, 2);
    std::memcpy(image.data() + 100, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
    Save(dir / "image.exe", image);
    fs::create_directories(dir / "files");
    Save(dir / "UNPACK.INI", std::string("[InstallPgm]\r\n1=1,SETUP.EXE,3000,N,.\r\n"));
    Save(dir / "victim", std::string("precious"));
    std::string writers[] = {
        Tool("mvarc") + " a -w 16 " + Quote(dir / "T") + " " + Quote(dir / "f"),
        Tool("dcl") + " implode " + Quote(dir / "f") + " " + Quote(dir / "T"),
        Tool("setuppack") + " build --image " + Quote(dir / "image.exe") + " --script " +
            Quote(dir / "UNPACK.INI") + " --files " + Quote(dir / "files") + " -o " +
            Quote(dir / "T"),
    };
    for (const std::string& w : writers) {
        fs::remove(dir / "T");
        Save(dir / "T", std::string("old"));
        chmod((dir / "T").c_str(), 0444);
        EXPECT_EQ(Run(w), 2) << w << "\n" << out;
        EXPECT_NE(out.find("T: cannot replace the existing file: read-only file"),
                  std::string::npos)
            << w << "\n"
            << out;
        EXPECT_EQ(Text(Load(dir / "T")), "old") << w;
        fs::remove(dir / "T");
        fs::create_symlink(dir / "victim", dir / "T");
        EXPECT_EQ(Run(w), 2) << w << "\n" << out;
        EXPECT_NE(out.find("T: cannot replace the existing file: symbolic link"), std::string::npos)
            << w << "\n"
            << out;
        EXPECT_TRUE(fs::is_symlink(dir / "T")) << w;
        EXPECT_EQ(Text(Load(dir / "victim")), "precious") << w;
    }
    fs::remove(dir / "T");
    Save(dir / "T", std::string("old"));
    chmod((dir / "T").c_str(), 0444);
    EXPECT_EQ(Run(Tool("mvarc") + " a -o -w 16 " + Quote(dir / "T") + " " + Quote(dir / "f")), 0)
        << out;
    EXPECT_NE(Text(Load(dir / "T")), "old");
}

// A folder (or a link) where a later volume goes is found before anything is written, so a
// failed commit never leaves part of a new set beside an old one.
TEST_F(HostTools, SomethingInTheWayOfAVolumeIsFoundFirst)
{
    fs::create_directories(dir / "src");
    Save(dir / "src" / "big", Noise(6000, 26));
    Save(dir / "a.mv", std::string("old set"));
    fs::create_directories(dir / "a.002");
    EXPECT_EQ(
        Run("cd " + Quote(dir / "src") + " && " + Tool("mvarc") + " a -w 16 -v 2k ../a.mv big"), 2)
        << out;
    EXPECT_NE(out.find("a.002: cannot replace the existing file: is a directory"),
              std::string::npos)
        << out;
    EXPECT_EQ(Text(Load(dir / "a.mv")), "old set");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.002", "a.mv", "log.txt", "src"}));
}

// Coded data that the member table no longer reaches (a member dropped from the header) is
// damage, not "all good".
TEST_F(HostTools, CodedDataLeftAfterTheLastMemberIsDamage)
{
    std::vector<StoredMember> members = {{"a.txt", Noise(3000, 27)}, {"b.txt", Noise(3000, 28)}};
    SaveArchive(dir / "whole.mv", members, 2);
    SaveArchive(dir / "short.mv", members, 1);
    struct Case {
        const char* archive;
        const char* command;
        int code;
    } cases[] = {
        {"whole.mv", " t ", 0},
        {"whole.mv", " x -d w ", 0},
        {"short.mv", " t ", 2},
        {"short.mv", " x -d s ", 2},
    };
    for (const Case& c : cases) {
        std::string command = "cd " + Quote(dir) + " && " + Tool("mvarc") + c.command + c.archive;
        EXPECT_EQ(Run(command), c.code) << command << "\n" << out;
        EXPECT_EQ(out.find("coded data left after the last member") != std::string::npos,
                  c.code != 0)
            << command << "\n"
            << out;
    }
}

// The script's sizes are estimates: a member that reads whole but differs from them gets a
// warning from t and x alike; bad data fails both.
TEST_F(HostTools, ASizeOtherThanTheScriptsIsAWarning)
{
    std::string script = "[InstallPgm]\r\n1=1,A.TXT,999,N,.\r\n2=1,B.TXT,50,B,.\r\n";
    SavePayload(dir / "P.EXE", {{"UNPACK.INI", Bytes(script.begin(), script.end())},
                                {"A.TXT", Noise(700, 29)},
                                {"B.TX_", Bytes{'j', 'u', 'n', 'k'}}});
    std::string p = Quote(dir / "P.EXE");
    struct Case {
        std::string args;
        int code;
        const char* line;
    } cases[] = {
        {" t " + p + " A.TXT", 0, "A.TXT: warning: size 700 differs from the script's 999"},
        {" x " + p + " A.TXT -d " + Quote(dir / "x"), 0,
         "A.TXT: warning: size 700 differs from the script's 999"},
        {" t " + p + " B.TXT", 2, "B.TX_: failed: not an implode stream"},
        {" x " + p + " B.TXT -d " + Quote(dir / "x"), 2, "B.TXT: failed: not an implode stream"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(Tool("setuppack") + c.args), c.code) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.args << "\n" << out;
    }
}

// The switches the tools share have one spelling, one alias and one effect everywhere: one
// table over the three tools. IN stands for the tool's input, DIR for the destination
// folder (holding an a.txt with "old" in it), OUT for dcl's output.
TEST_F(HostTools, SharedSwitchesAreSpelledAlike)
{
    Bytes data = Noise(100, 30);
    MakeArchive(dir / "a.mv", {{"a.txt", data}});
    SavePayload(dir / "P.EXE", {{"a.txt", data}});
    Save(dir / "plain", data);
    enum Effect {
        WRITTEN,    // a.txt holds the member's data, with a new file's mode
        KEPT,       // a.txt still says "old"
        SILENT,     // written, and nothing on either stream
        VERBOSE,    // written, and standard output names it
        TO_STDOUT,  // standard output holds the data, a.txt is untouched
        JSON,       // standard output starts with the schema line
        VERSION,    // standard output says the tool and its version
    };
    struct Case {
        const char* tool;
        const char* args;
        bool readOnly;  // a.txt is read-only before the run
        int code;
        Effect effect;
    } cases[] = {
        {"mvarc", "x IN -d DIR", false, 0, WRITTEN},
        {"mvarc", "x IN --directory DIR", false, 0, WRITTEN},
        {"mvarc", "x IN --dir DIR", false, 0, WRITTEN},
        {"mvarc", "x IN -d DIR -n", false, 0, KEPT},
        {"mvarc", "x IN -d DIR --no-overwrite", false, 0, KEPT},
        {"mvarc", "x IN -d DIR", true, 2, KEPT},
        {"mvarc", "x IN -d DIR -o", true, 0, WRITTEN},
        {"mvarc", "x IN -d DIR --overwrite", true, 0, WRITTEN},
        {"mvarc", "x IN -d DIR -o -n", false, 1, KEPT},
        {"mvarc", "x IN -d DIR -q", false, 0, SILENT},
        {"mvarc", "--quiet x IN -d DIR", false, 0, SILENT},
        {"mvarc", "x IN -d DIR --verbose", false, 0, VERBOSE},
        {"mvarc", "x IN -p", false, 0, TO_STDOUT},
        {"mvarc", "x IN --stdout", false, 0, TO_STDOUT},
        {"mvarc", "x IN -d DIR --json", false, 0, JSON},
        {"mvarc", "--version", false, 0, VERSION},
        {"setuppack", "x IN -d DIR", false, 0, WRITTEN},
        {"setuppack", "x IN --directory DIR", false, 0, WRITTEN},
        {"setuppack", "x IN --dir DIR", false, 0, WRITTEN},
        {"setuppack", "x IN -d DIR -n", false, 0, KEPT},
        {"setuppack", "x IN -d DIR --no-overwrite", false, 0, KEPT},
        {"setuppack", "x IN -d DIR", true, 2, KEPT},
        {"setuppack", "x IN -d DIR -o", true, 0, WRITTEN},
        {"setuppack", "x IN -d DIR --overwrite", true, 0, WRITTEN},
        {"setuppack", "x IN -d DIR -o -n", false, 1, KEPT},
        {"setuppack", "x IN -d DIR -q", false, 0, SILENT},
        {"setuppack", "--quiet x IN -d DIR", false, 0, SILENT},
        {"setuppack", "x IN -d DIR --verbose", false, 0, VERBOSE},
        {"setuppack", "x IN -p", false, 0, TO_STDOUT},
        {"setuppack", "x IN --stdout", false, 0, TO_STDOUT},
        {"setuppack", "x IN -d DIR --json", false, 0, JSON},
        {"setuppack", "--version", false, 0, VERSION},
        {"dcl", "implode IN OUT -q", false, 0, SILENT},
        {"dcl", "--quiet implode IN OUT", false, 0, SILENT},
        {"dcl", "implode --json IN OUT", false, 0, JSON},
        {"dcl", "--version", false, 0, VERSION},
    };
    std::map<std::string, fs::path> inputs = {
        {"mvarc", dir / "a.mv"}, {"setuppack", dir / "P.EXE"}, {"dcl", dir / "plain"}};
    fs::path d = dir / "out";
    for (const Case& c : cases) {
        fs::remove_all(d);
        fs::create_directories(d);
        Save(d / "a.txt", std::string("old"));
        if (c.readOnly)
            chmod((d / "a.txt").c_str(), 0444);
        std::string args = c.args;
        const std::pair<const char*, fs::path> places[] = {
            {"IN", inputs[c.tool]}, {"DIR", d}, {"OUT", d / "a.imp"}};
        for (const auto& [word, path] : places)
            if (size_t at = args.find(word); at != std::string::npos)
                args.replace(at, strlen(word), Quote(path));
        std::string command = Tool(c.tool) + " " + args;
        bool stdoutOnly = c.effect == TO_STDOUT || c.effect == JSON || c.effect == VERSION;
        EXPECT_EQ(Run(stdoutOnly ? "{ " + command + "; } 2>/dev/null" : command), c.code)
            << command << "\n"
            << out;
        bool written = c.effect == WRITTEN || c.effect == SILENT || c.effect == VERBOSE ||
                       c.effect == JSON;  // JSON: written too, the records on standard output
        if (std::string(c.tool) != "dcl") {
            EXPECT_EQ(Text(Load(d / "a.txt")), written ? Text(data) : "old") << command;
            struct stat st;
            ASSERT_EQ(stat((d / "a.txt").c_str(), &st), 0);
            EXPECT_EQ((st.st_mode & 0200) != 0, written || !c.readOnly) << command;
        }
        if (c.readOnly && !written)
            EXPECT_NE(out.find("a.txt: cannot replace the existing file: read-only file"),
                      std::string::npos)
                << command << "\n"
                << out;
        if (c.effect == SILENT)
            EXPECT_EQ(out, "") << command;
        if (c.effect == VERBOSE)
            EXPECT_NE(out.find("Extracted a.txt\n"), std::string::npos) << command << "\n" << out;
        if (c.effect == TO_STDOUT)
            EXPECT_EQ(out, Text(data)) << command;
        if (c.effect == JSON)
            EXPECT_EQ(out.rfind("{\"schema\": \"quorvin-tools/1\", \"tool\": \"" +
                                    std::string(c.tool) + "\"",
                                0),
                      0u)
                << command << "\n"
                << out;
        if (c.effect == VERSION)
            EXPECT_EQ(out.rfind(std::string(c.tool) + " 1.", 0), 0u) << command << "\n" << out;
    }
    // mvarc a takes -o (no -n: an archive is made anew or not at all).
    for (const char* overwrite : {"", " -o", " --overwrite"}) {
        Save(dir / "new.mv", std::string("old"));
        chmod((dir / "new.mv").c_str(), 0444);
        EXPECT_EQ(Run(Tool("mvarc") + " a" + overwrite + " " + Quote(dir / "new.mv") + " " +
                      Quote(dir / "plain")),
                  *overwrite ? 0 : 2)
            << out;
        EXPECT_EQ(Text(Load(dir / "new.mv")) == "old", !*overwrite) << overwrite;
        fs::remove(dir / "new.mv");
    }
}

// --json: every line keeps to the documented schema (checked by check_json_lines.py), and
// the records' results and kinds match the inputs.
TEST_F(HostTools, JsonLinesDescribeMembersAndInputs)
{
    std::vector<StoredMember> members = {{"a\x1B.txt", Noise(3000, 31)},
                                         {"caf\xE9.txt", Noise(3000, 32)}};
    SaveArchive(dir / "good.mv", members, 2);
    SaveArchive(dir / "short.mv", members, 1);
    SaveArchive(dir / "back\\slash.mv", members, 2);  // refused, but named in JSON, escaped
    SavePayload(dir / "P.EXE",
                {{"A\x1B.TXT", Noise(300, 33)}, {"B.TX_", Bytes{'j', 'u', 'n', 'k'}}});
    Save(dir / "junk", std::string("not ours at all"));
    ExpectRecords({
        {Tool("mvarc") + " l --json " + Quote(dir / "good.mv"), 0,
         "member ok\nmember ok\ninput archive 2 0\n"},
        {Tool("mvarc") + " t --json " + Quote(dir / "good.mv"), 0,
         "member ok\nmember ok\ninput archive 2 0\n"},
        {Tool("mvarc") + " t --json " + Quote(dir / "short.mv"), 2,
         "member ok\ninput damaged 1 2\n"},
        {Tool("mvarc") + " l --json " + Quote(dir / "junk"), 2, "input not-ours 0 2\n"},
        {Tool("mvarc") + " t --json " + Quote(dir / "back\\slash.mv"), 2,
         "input unreadable 0 2\n"},
        {Tool("setuppack") + " l --json " + Quote(dir / "P.EXE"), 0,
         "member ok\nmember ok\ninput payload 2 0\n"},
        {Tool("setuppack") + " t --json " + Quote(dir / "P.EXE"), 2,
         "member ok\nmember failed damaged\ninput damaged 2 2\n"},
        {Tool("setuppack") + " t --json " + Quote(dir / "junk"), 2, "input not-ours 0 2\n"},
    });
}

// A quoted wildcard or --recursive DIR: every input is handled, one that is not ours does
// not stop the rest, and the exit code is the worst of the inputs'.
TEST_F(HostTools, ManyInputsInOneCall)
{
    fs::path shelf = dir / "shelf";
    fs::create_directories(shelf / "sub");
    std::vector<StoredMember> members = {{"a.txt", Noise(3000, 34)}, {"b.txt", Noise(3000, 35)}};
    SaveArchive(shelf / "good.mv", members, 2);
    SaveArchive(shelf / "sub" / "short.mv", members, 1);
    SavePayload(shelf / "P.EXE", {{"A.TXT", Noise(300, 36)}});
    Save(shelf / "sub" / "notes.txt", std::string("not ours"));
    ExpectRecords({
        {Tool("mvarc") + " t --json --recursive " + Quote(shelf), 2,
         "input not-ours 0 2\n"                       // P.EXE
         "member ok\nmember ok\ninput archive 2 0\n"  // good.mv
         "input not-ours 0 2\n"                       // sub/notes.txt
         "member ok\ninput damaged 1 2\n"},           // sub/short.mv
        {Tool("mvarc") + " l --json " + Quote(shelf.string() + "/*.mv"), 0,
         "member ok\nmember ok\ninput archive 2 0\n"},
        {Tool("mvarc") + " l --json " + Quote(shelf.string() + "/*/*.mv") + " b.txt", 1,
         "input archive 0 1\n"},  // the header of short.mv lists a.txt only
        {Tool("setuppack") + " l --json --recursive " + Quote(shelf) + " '*.TXT'", 2,
         "member ok\ninput payload 1 0\ninput not-ours 0 2\ninput not-ours 0 2\n"
         "input not-ours 0 2\n"},
    });
    // In words, a member's problem names its input when the run reads several.
    fs::create_directories(dir / "two");
    fs::copy_file(shelf / "P.EXE", dir / "two" / "P.EXE");
    SavePayload(dir / "two" / "Q.EXE", {{"A.TXT", Noise(300, 37)}, {"B.TX_", Bytes{'j', 'u'}}});
    struct {
        std::string command;
        int code;
        std::string line;
    } said[] = {
        {Tool("mvarc") + " l --recursive " + Quote(shelf) + " b.txt", 2,
         "mvarc: " + (shelf / "sub" / "short.mv").string() + ": b.txt: no such member\n"},
        {Tool("mvarc") + " x --recursive " + Quote(shelf) + " -d " + Quote(dir / "x") + " -n", 2,
         "mvarc: " + (shelf / "good.mv").string() + ": a.txt: skipped: the file exists\n"},
        {Tool("setuppack") + " t " + Quote(dir.string() + "/two/*.EXE"), 2,
         "setuppack: " + (dir / "two" / "Q.EXE").string() + ": B.TX_: failed: "},
        {Tool("setuppack") + " t " + Quote(dir / "two" / "Q.EXE"), 2, "setuppack: B.TX_: failed: "},
    };
    fs::create_directories(dir / "x");
    Save(dir / "x" / "a.txt", std::string("there before"));
    for (const auto& c : said) {
        EXPECT_EQ(Run(c.command), c.code) << c.command << "\n" << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.command << "\n" << out;
    }
}

// One shelf of what a collection holds (a good one-file installer, a truncated one, a
// foreign program, a damaged archive, a multi-volume set, member names with a control
// character and with a letter outside ASCII) and one --recursive --json call of each tool
// over it: every line keeps to the schema, every file gets its record, the exit code is
// the worst of theirs.
TEST_F(HostTools, OneRecursiveJsonCallPerToolOverAShelf)
{
    fs::path shelf = dir / "shelf";
    fs::create_directories(shelf);
    std::string script = "[InstallOptions]\r\nProduct=OQ\r\nVersion=2.0\r\n";
    SavePayload(dir / "payload", {{"UNPACK.INI", Bytes(script.begin(), script.end())},
                                  {"A\x1B.TXT", Noise(2000, 61)},
                                  {"CAF\xC9.TXT", Noise(2000, 62)}});
    Bytes installer = {'M', 'Z'};
    Bytes payload = Load(dir / "payload");
    installer.insert(installer.end(), payload.begin(), payload.end());
    Save(shelf / "GOOD.EXE", installer);
    installer.resize(installer.size() - 1000);  // inside the last member
    Save(shelf / "SHORT.EXE", installer);
    Bytes foreign = {'M', 'Z'};
    Bytes code = Noise(3000, 63);
    foreign.insert(foreign.end(), code.begin(), code.end());
    Save(shelf / "FOREIGN.EXE", foreign);
    std::vector<StoredMember> named = {{"a\x1B.txt", Noise(3000, 64)},
                                       {"caf\xE9.txt", Noise(3000, 65)}};
    SaveArchive(shelf / "names.mv", named, 2);
    Bytes broken = Load(shelf / "names.mv");
    broken[broken.size() - 100] ^= 0x55;  // in the second member's coded data
    Save(shelf / "BROKEN.mv", broken);
    Save(dir / "noise.bin", Noise(5000, 66));
    ASSERT_EQ(Run(Tool("mvarc") + " a -q -v 2k " + Quote(shelf / "set.mv") + " " +
                  Quote(dir / "noise.bin")),
              0)
        << out;
    ASSERT_TRUE(fs::exists(shelf / "set.003"));
    // In name order: BROKEN.mv, FOREIGN.EXE, GOOD.EXE, SHORT.EXE, names.mv, set.002,
    // set.003, set.mv.
    std::string volume = " set=" + (shelf / "set.mv").string() + " volume=";
    std::string payloadBytes = std::to_string(4000 + script.size());
    ExpectRecords({
        {Tool("mvarc") + " t --json --recursive " + Quote(shelf), 2,
         "member ok\nmember failed damaged\ninput damaged 2 2\n"  // BROKEN.mv
         "input not-ours 0 2\ninput not-ours 0 2\ninput not-ours 0 2\n"
         "member ok\nmember ok\ninput archive 2 0\n"  // names.mv
         "input volume 0 0\ninput volume 0 0\n"       // read with set.mv
         "member ok\ninput archive 1 0\n"},           // set.mv
        {Tool("setuppack") + " t --json --recursive " + Quote(shelf), 2,
         "input not-ours 0 2\ninput not-ours 0 2\n"
         "member ok\nmember ok\nmember ok\ninput installer 3 0\n"              // GOOD.EXE
         "member ok\nmember ok\nmember failed truncated\ninput damaged 3 2\n"  // SHORT.EXE
         "input not-ours 0 2\ninput not-ours 0 2\ninput not-ours 0 2\ninput not-ours 0 2\n"},
        {Tool("setuppack") + " identify --json --recursive " + Quote(shelf), 0,
         "input archive 2 0\ninput not-ours 0 0\n"
         "input installer 3 0 product=OQ version=2.0 payload_bytes=" +
             payloadBytes +
             "\n"
             "input damaged 3 0 product=OQ version=2.0 payload_bytes=" +
             payloadBytes +
             "\n"
             "input archive 2 0\n"
             "input volume 0 0" +
             volume + "2\ninput volume 0 0" + volume + "3\ninput archive 1 0\n"},
    });
    // The names as stored, converted from Windows-1252 to UTF-8, controls escaped as JSON.
    ASSERT_EQ(Run(Tool("setuppack") + " l --json " + Quote(shelf / "GOOD.EXE")), 0) << out;
    EXPECT_NE(out.find("\"name\": \"A\\u001b.TXT\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"name\": \"CAF\xC3\x89.TXT\""), std::string::npos) << out;
    ASSERT_EQ(Run(Tool("mvarc") + " l --json " + Quote(shelf / "names.mv")), 0) << out;
    EXPECT_NE(out.find("\"name\": \"a\\u001b.txt\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"name\": \"caf\xC3\xA9.txt\""), std::string::npos) << out;
}

// plan over several installers: one plan each, in name order, under a line naming it or,
// with --json, as a document of its own with the input and its exit code first; one that
// cannot be planned does not stop the rest, and the exit code is the worst.
TEST_F(HostTools, PlanTakesManyInstallers)
{
    fs::path shelf = dir / "shelf";
    fs::create_directories(shelf);
    std::string script = "[InstallOptions]\r\nProduct=OQ\r\nVersion=2.0\r\n"
                         "DefAppDiskDrive=C:\r\nDefAppDir=\\OQ\r\n";
    SavePayload(dir / "payload", {{"UNPACK.INI", Bytes(script.begin(), script.end())}});
    Bytes installer = {'M', 'Z'};
    Bytes payload = Load(dir / "payload");
    installer.insert(installer.end(), payload.begin(), payload.end());
    Save(shelf / "A.EXE", installer);
    Save(shelf / "B.EXE", installer);
    Save(shelf / "notes.txt", std::string("not an installer"));
    std::string setuppack = Tool("setuppack");
    // Every document parses, in order, and says its input and exit code.
    std::string documents =
        "python3 -c 'import json,sys\n"
        "text, at, d = sys.stdin.read(), 0, json.JSONDecoder()\n"
        "while text[at:].strip():\n"
        "    doc, at = d.raw_decode(text, at + len(text[at:]) - len(text[at:].lstrip()))\n"
        "    print(doc[\"input\"].rsplit(\"/\", 1)[1], doc[\"exit\"], doc.get(\"destination\"))'";
    EXPECT_EQ(Run("{ " + setuppack + " plan --json --recursive " + Quote(shelf) + " > " +
                  Quote(dir / "plans") + "; } 2>/dev/null"),
              2)
        << out;
    EXPECT_EQ(Run(documents + " < " + Quote(dir / "plans")), 0) << out;
    EXPECT_EQ(out, "A.EXE 0 C:\\OQ\nB.EXE 0 C:\\OQ\nnotes.txt 2 None\n");
    EXPECT_EQ(Run(setuppack + " plan " + Quote(shelf.string() + "/*.EXE")), 0) << out;
    EXPECT_NE(out.find("==> " + (shelf / "A.EXE").string() + " <==\nProduct:"), std::string::npos)
        << out;
    EXPECT_NE(out.find("==> " + (shelf / "B.EXE").string() + " <==\nProduct:"), std::string::npos)
        << out;
    // One installer: the plan as before, without the heading or the input's keys.
    EXPECT_EQ(Run("{ " + setuppack + " plan --json " + Quote(shelf / "A.EXE") + "; } 2>/dev/null"),
              0);
    EXPECT_EQ(out.rfind("{\"product\": ", 0), 0u) << out;
}

// --json on extraction, creation and dcl: what became of each member (written, an existing
// file kept, refused with its stable code, skipped) and of each input.
TEST_F(HostTools, JsonRecordsSayWhatBecameOfEachMember)
{
    std::vector<StoredMember> members = {{"a.txt", Noise(3000, 41)}, {"b.txt", Noise(3000, 42)}};
    SaveArchive(dir / "good.mv", members, 2);
    SaveArchive(dir / "short.mv", members, 1);
    SavePayload(dir / "P.EXE", {{"A.TXT", Noise(300, 43)}, {"B.TX_", Bytes{'j', 'u', 'n', 'k'}}});
    SavePayload(dir / "TWICE.EXE", {{"A.TXT", Noise(300, 44)}, {"A.TXT", Noise(300, 45)}});
    Save(dir / "plain", Noise(1000, 46));
    Save(dir / "junk", std::string("not ours at all"));
    fs::create_directories(dir / "tree");
    Save(dir / "tree" / "kept.txt", std::string("kept"));
    Save(dir / "tree" / "\xE4\xB8\xAD.txt", std::string("no code page 1252 name"));
    fs::create_directories(dir / "guarded");
    fs::create_symlink(dir / "plain", dir / "guarded" / "a.txt");
    Save(dir / "guarded" / "b.txt", std::string("read-only"));
    fs::permissions(dir / "guarded" / "b.txt", fs::perms::owner_read);
    std::string mvarc = Tool("mvarc"), setuppack = Tool("setuppack"), dcl = Tool("dcl");
    std::string good = Quote(dir / "good.mv"), to = " -d " + Quote(dir / "out");
    ExpectRecords({
        {mvarc + " x --json " + good + to, 0, "member ok\nmember ok\ninput archive 2 0\n"},
        {mvarc + " x --json -n " + good + to, 0,
         "member kept exists\nmember kept exists\ninput archive 2 0\n"},
        {mvarc + " x --json " + good + " -d " + Quote(dir / "guarded"), 2,
         "member failed link\nmember failed read-only\ninput archive 2 2\n"},
        {mvarc + " x --json --flat --keep-both " + good + " '*' -d " + Quote(dir / "flat"), 0,
         "member ok\nmember ok\ninput archive 2 0\n"},
        {mvarc + " x --json " + Quote(dir / "short.mv") + " -d " + Quote(dir / "s"), 2,
         "member ok\ninput damaged 1 2\n"},  // coded data past the listed member
        {mvarc + " x --json " + Quote(dir / "junk") + to, 2, "input not-ours 0 2\n"},
        {setuppack + " x --json " + Quote(dir / "P.EXE") + " -d " + Quote(dir / "p"), 2,
         "member ok\nmember failed damaged\ninput damaged 2 2\n"},
        {setuppack + " x --json " + Quote(dir / "TWICE.EXE") + " -d " + Quote(dir / "w"), 2,
         "member ok\nmember failed duplicate\ninput payload 2 2\n"},
        {setuppack + " x --json --keep-both -n " + Quote(dir / "TWICE.EXE") + " -d " +
             Quote(dir / "w"),
         0, "member kept exists\nmember ok\ninput payload 2 0\n"},
        {mvarc + " a --json --skip-unstorable " + Quote(dir / "new.mv") + " " + Quote(dir / "tree"),
         0, "member skipped name\nmember ok\ninput archive 1 0\n"},
        {mvarc + " a --json " + Quote(dir / "new2.mv") + " " + Quote(dir / "tree"), 2,
         "input archive 0 2\n"},
        {dcl + " implode --json " + Quote(dir / "plain") + " " + Quote(dir / "plain.imp"), 0,
         "member ok\ninput file 1 0\n"},
        {dcl + " explode --json " + Quote(dir / "plain.imp") + " " + Quote(dir / "back"), 0,
         "member ok\ninput stream 1 0\n"},
        {dcl + " explode --json " + Quote(dir / "junk") + " " + Quote(dir / "back2"), 2,
         "member failed format\ninput not-ours 1 2\n"},
    });
    EXPECT_EQ(Load(dir / "back"), Load(dir / "plain"));
    EXPECT_TRUE(fs::exists(dir / "w" / "A~2.TXT"));
    // Every file written carries its member's date, set before it took its name.
    for (const fs::path& written : {dir / "out" / "a.txt", dir / "out" / "b.txt",
                                    dir / "flat" / "a.txt", dir / "p" / "A.TXT"}) {
        struct stat st;
        struct tm local;
        ASSERT_EQ(stat(written.c_str(), &st), 0) << written;
        ASSERT_TRUE(localtime_r(&st.st_mtime, &local));
        EXPECT_EQ(local.tm_year + 1900, 1994) << written;
    }
    // -p and --json would share standard output: refused.
    EXPECT_EQ(Run(mvarc + " x --json -p " + good), 1) << out;
    EXPECT_EQ(Run(setuppack + " x --json -p " + Quote(dir / "P.EXE")), 1) << out;
}

// identify: what each file is, from its first bytes and its name, in both forms; a file
// that is none of ours is an answer, not an error. A later volume is a volume to mvarc too.
TEST_F(HostTools, IdentifySaysWhatEachFileIs)
{
    fs::path shelf = dir / "shelf";
    fs::create_directories(shelf);
    Save(shelf / "UNPACK.INI",
         std::string("[InstallOptions]\r\nProduct=OQ\r\nVersion=2.0\r\n[InstallPgm]\r\n"
                     "Language-1-1=English,L.DLL,1,E.DLL,3,B,TEMP_DIR\r\n"
                     "Language-1-2=French,L.DLL,1,F.DLL,3,B,TEMP_DIR\r\n"));
    std::string script = Text(Load(shelf / "UNPACK.INI"));
    fs::remove(shelf / "UNPACK.INI");
    SavePayload(shelf / "P.BIN",
                {{"UNPACK.INI", Bytes(script.begin(), script.end())}, {"E.DLL", Noise(100, 51)}});
    Bytes installer = {'M', 'Z'};
    Bytes payload = Load(shelf / "P.BIN");
    installer.insert(installer.end(), payload.begin(), payload.end());
    Save(shelf / "SETUP.EXE", installer);
    Save(shelf / "notes.txt", std::string("not ours"));
    MakeArchive(shelf / "set.mv", {{"a.txt", Noise(5000, 52)}});
    Save(dir / "noise.bin", Noise(5000, 53));
    ASSERT_EQ(Run(Tool("mvarc") + " a -q -v 2k " + Quote(shelf / "vol.mv") + " " +
                  Quote(dir / "noise.bin")),
              0)
        << out;
    Save(shelf / "lone.002", std::string("no first volume beside it"));
    std::string setuppack = Tool("setuppack");
    ExpectRecords({
        {setuppack + " identify --json --recursive " + Quote(shelf), 0,
         "input payload 2 0 product=OQ version=2.0 languages=English, French payload_bytes=" +
             std::to_string(script.size() + 100) +
             "\n"
             "input installer 2 0 product=OQ version=2.0 languages=English, French payload_bytes=" +
             std::to_string(script.size() + 100) +
             "\n"
             "input not-ours 0 0\n"  // lone.002
             "input not-ours 0 0\n"  // notes.txt
             "input archive 1 0\n"   // set.mv
             "input volume 0 0 set=" +
             (shelf / "vol.mv").string() +
             " volume=2\n"
             "input volume 0 0 set=" +
             (shelf / "vol.mv").string() +
             " volume=3\n"
             "input archive 1 0\n"},  // vol.mv
        {setuppack + " identify --json " + Quote(dir / "none"), 2, "input unreadable 0 2\n"},
    });
    // mvarc over a folder reads a set through its first volume and passes the later ones.
    fs::create_directories(dir / "set");
    for (const char* name : {"vol.mv", "vol.002", "vol.003"})
        fs::copy_file(shelf / name, dir / "set" / name);
    ExpectRecords({{Tool("mvarc") + " t --json --recursive " + Quote(dir / "set"), 0,
                    "input volume 0 0\ninput volume 0 0\nmember ok\ninput archive 1 0\n"}});
    EXPECT_EQ(
        Run(setuppack + " identify " + Quote(shelf / "SETUP.EXE") + " " + Quote(shelf / "vol.002")),
        0);
    EXPECT_NE(out.find("SETUP.EXE: one-file installer of OQ 2.0 (English, French), 2 members"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("vol.002: volume 2 of the Morvath archive "), std::string::npos) << out;
    EXPECT_EQ(Run(setuppack + " identify"), 1) << out;
}

// A named pipe that a quoted pattern matches is refused by name at once: opening it to
// read would wait for a writer for ever. A pipe named as it is stays an archive's input.
TEST_F(HostTools, APatternThatMatchesANamedPipeRefusesIt)
{
    MakeArchive(dir / "a.mv", {{"a.txt", Noise(100, 41)}});
    ASSERT_EQ(mkfifo((dir / "b.mv").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "c.002").c_str(), 0600), 0);  // a later volume's name
    const std::string timeout = "timeout 20 ";
    for (const std::string& command :
         {Tool("mvarc") + " l " + Quote(dir.string() + "/*.mv"),
          Tool("mvarc") + " t " + Quote(dir.string() + "/*.mv"),
          Tool("mvarc") + " x " + Quote(dir.string() + "/*.mv") + " -d " + Quote(dir / "x"),
          Tool("mvarc") + " l " + Quote(dir.string() + "/c.*"),
          Tool("setuppack") + " l " + Quote(dir.string() + "/*.mv")}) {
        EXPECT_EQ(Run(timeout + command), 2) << command << "\n" << out;
        EXPECT_NE(out.find(": cannot open: not a regular file"), std::string::npos)
            << command << "\n" << out;
    }
}

TEST_F(HostTools, ExitCodesAndSummaryLines)
{
    MakeArchive(dir / "a.mv", {{"docs/a.txt", Noise(1500, 14)}, {"b.txt", Noise(700, 15)}});
    MakeArchive(dir / "one.mv", {{"a.txt", Noise(100, 17)}});
    SavePayload(dir / "P.EXE", {{"A.TXT", Noise(1500, 14)}, {"B.TXT", Noise(700, 15)}});
    Bytes cut = Load(dir / "a.mv");
    cut.resize(cut.size() - 200);
    Save(dir / "cut.mv", cut);
    Save(dir / "junk", std::string("not an archive at all"));
    Save(dir / "plain", Noise(1000, 16));
    std::string mvarc = Tool("mvarc"), setuppack = Tool("setuppack"), dcl = Tool("dcl");
    std::string a = Quote(dir / "a.mv"), p = Quote(dir / "P.EXE");
    struct Case {
        std::string command;
        int code;
        const char* line;
    } cases[] = {
        {mvarc + " l " + a, 0, "Listed 2 members (2,200 bytes)"},
        {mvarc + " t " + a, 0, "Tested 2 members: all good"},
        {mvarc + " x " + a + " -d " + Quote(dir / "m"), 0, "Extracted 2 of 2 members to "},
        {mvarc + " x " + a + " 'DOCS/*.TXT' -d " + Quote(dir / "m2"), 0,
         "Extracted 1 of 1 member to "},
        {mvarc + " t " + a + " nosuch", 1, "nosuch: no such member"},
        {mvarc + " t " + Quote(dir / "one.mv"), 0, "Tested 1 member: all good"},
        {mvarc + " x " + Quote(dir / "one.mv") + " -d " + Quote(dir / "m1"), 0,
         "Extracted 1 of 1 member to "},
        {mvarc + " x", 1, "mvarc: ARCHIVE: is required"},
        {mvarc + " l -z " + a, 1, "mvarc: the following argument was not expected: -z"},
        {mvarc + " squash " + a, 1, "mvarc: squash: unknown command (l, t, x, a)"},
        {mvarc + " l " + Quote(dir), 2, ": cannot open: is a directory"},
        {mvarc + " l /dev/null", 2, "/dev/null: cannot read: not a Morvath archive (empty)"},
        {mvarc + " a '' " + Quote(dir / "plain"), 1, "mvarc: ARCHIVE: cannot create it: no name"},
        {mvarc + " x " + Quote(dir / "none") + " -d " + Quote(dir / "never"), 2,
         "none: cannot open: no such file or directory"},
        {mvarc + " a -v 17592186044417M " + Quote(dir / "v.mv") + " " + Quote(dir / "plain"), 1,
         "volume size: not usable"},
        {mvarc + " a -v -1 " + Quote(dir / "v.mv") + " " + Quote(dir / "plain"), 1,
         "volume size: not usable"},
        {mvarc + " t " + Quote(dir / "cut.mv"), 2, "archive ends early (truncated"},
        {mvarc + " l " + Quote(dir / "junk"), 2, "junk: cannot read: not a Morvath archive"},
        {mvarc + " l " + Quote(dir / "none"), 2, "none: cannot open: no such file or directory"},
        {setuppack + " l " + p, 0, "Listed 2 members (2,200 bytes)"},
        {setuppack + " t " + p, 0, "Tested 2 members: all good"},
        {setuppack + " x " + p + " -d " + Quote(dir / "s"), 0, "Extracted 2 of 2 members to "},
        {setuppack + " l " + p + " '*.txt' -q", 0, ""},
        {setuppack + " x " + p + " nosuch -d " + Quote(dir / "s"), 1, "nosuch: no such member"},
        {setuppack + " l " + Quote(dir / "junk"), 2, "not a one-file installer"},
        {setuppack + " l " + Quote(dir), 2, ": cannot open: is a directory"},
        {dcl + " implode " + Quote(dir / "plain") + " " + Quote(dir / "plain.imp"), 0, "Imploded "},
        {dcl + " explode " + Quote(dir / "plain.imp") + " " + Quote(dir / "back"), 0, "Exploded "},
        {dcl + " explode " + Quote(dir / "junk") + " " + Quote(dir / "back2"), 2,
         "junk: cannot explode: "},
        {dcl + " squash", 1, "dcl: squash: unknown command (implode, explode)"},
        {setuppack + " squash", 1,
         "setuppack: squash: unknown command (build, l, t, x, plan, install, uninstall, verify, "
         "repair, answers, identify)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.command), c.code) << c.command << "\n" << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << c.command << "\n" << out;
        if (std::string(c.line).empty()) {
            EXPECT_EQ(out.find("members ("), std::string::npos) << out;  // -q: no summary
        }
    }
    EXPECT_FALSE(fs::exists(dir / "back2"));
    EXPECT_FALSE(fs::exists(dir / "never"));
    EXPECT_FALSE(fs::exists(dir / "v.mv"));

    // -q leaves nothing on standard output, the plan included.
    fs::create_directories(dir / "files");
    Save(dir / "U.INI", std::string("[InstallOptions]\r\nProduct=X\r\nVersion=1\r\n"
                                    "DefAppDiskDrive=C:\r\nDefAppDir=\\X\r\n"));
    EXPECT_EQ(Run(setuppack + " plan -q --script " + Quote(dir / "U.INI") + " --files " +
                  Quote(dir / "files")),
              0)
        << out;
    EXPECT_EQ(out, "");
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--bin=", 6) == 0)
            g_bin = argv[i] + 6;
        else if (std::strncmp(argv[i], "--source=", 9) == 0)
            g_source = argv[i] + 9;
    return RUN_ALL_TESTS();
}
