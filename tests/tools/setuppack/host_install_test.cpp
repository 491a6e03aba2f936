// The host installation's executor on real folders: the replace question as answered, a
// read-only file, a full disk, links in the prefix, case-insensitive matches of existing
// folders; INI text as Wine's profile functions rewrite it; shortcuts; and the refusal of a
// prefix that Wine is using.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "port/file_port.h"
#include "setup/core/formats/marker_stamp.h"
#include "tests/common/tool_test.h"
#include "tools/common/switches.h"
#include "tools/setuppack/host_install.h"

using namespace tooltest;

static std::string g_setuppack;  // the tool, for the command-level case

namespace {

constexpr uint16_t DATE_1994 = (14 << 9) | (1 << 5) | 31, TIME_NOON = 12 << 11;
const char MEMBER_DATE[] = "1994-01-31 12:00:00";

std::string Text(const fs::path& p)
{
    Bytes b = Load(p);
    return std::string(b.begin(), b.end());
}

std::vector<std::string> Listing(const fs::path& d)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A shell link read as Windows reads it, by its own size fields: the header, the LinkInfo
// block (its local path and suffix within its size), the counted UTF-16 strings after it
// and the extra data up to its terminal block at the file's end. False when any field leads
// outside its block or the file.
struct ShellLink {
    std::string target, workingDirectory, arguments, iconFile;
    int iconIndex = 0;
};

bool ReadShellLink(const std::string& bytes, ShellLink* link)
{
    constexpr uint32_t HEADER_SIZE = 0x4C, HAS_ID_LIST = 0x01, HAS_LINK_INFO = 0x02;
    constexpr uint32_t FLAGS_AT = 0x14, ICON_INDEX_AT = 0x38;
    auto u32 = [&](size_t at, uint32_t* v) {
        if (at + 4 > bytes.size())
            return false;
        std::memcpy(v, bytes.data() + at, 4);
        return true;
    };
    auto cString = [&](size_t at, size_t end, std::string* out) {
        size_t nul = bytes.find('\0', at);
        if (at >= end || nul == std::string::npos || nul >= end)
            return false;
        *out = bytes.substr(at, nul - at);
        return true;
    };
    uint32_t header = 0, flags = 0, index = 0;
    if (!u32(0, &header) || header != HEADER_SIZE || !u32(FLAGS_AT, &flags) ||
        !u32(ICON_INDEX_AT, &index))
        return false;
    link->iconIndex = (int)index;
    size_t at = HEADER_SIZE;
    if (flags & HAS_ID_LIST) {
        if (at + 2 > bytes.size())
            return false;
        at += 2 + (uint8_t)bytes[at] + 256 * (uint8_t)bytes[at + 1];
    }
    if (flags & HAS_LINK_INFO) {
        uint32_t size = 0, pathOffset = 0, suffixOffset = 0;
        if (!u32(at, &size) || !u32(at + 16, &pathOffset) || !u32(at + 24, &suffixOffset) ||
            at + size > bytes.size())
            return false;
        std::string path, suffix;
        if (!cString(at + pathOffset, at + size, &path) ||
            !cString(at + suffixOffset, at + size, &suffix))
            return false;
        link->target = path + suffix;
        at += size;
    }
    // Name, relative path, working folder, arguments, icon: each a count of UTF-16 units.
    std::string* strings[] = {nullptr, nullptr, &link->workingDirectory, &link->arguments,
                              &link->iconFile};
    for (int i = 0; i < 5; i++) {
        if (!(flags & (0x04u << i)))
            continue;
        if (at + 2 > bytes.size())
            return false;
        size_t units = (uint8_t)bytes[at] + 256 * (uint8_t)bytes[at + 1];
        at += 2;
        if (at + 2 * units > bytes.size())
            return false;
        std::string text;
        for (size_t k = 0; k < units; k++, at += 2)
            text += bytes[at + 1] ? '?' : bytes[at];  // the names here are ASCII
        if (strings[i])
            *strings[i] = text;
    }
    for (uint32_t block = 0;; at += block) {
        if (!u32(at, &block))
            return false;
        if (block < 4)
            return at + 4 == bytes.size();
    }
}

class HostInstall : public ::testing::Test {
protected:
    fs::path dir = ScratchDir("host_install_test");
    fs::path drive = dir / "drive_c";
    HostSettings settings;
    std::string memberData = "new content";

    void SetUp() override
    {
        fs::create_directories(drive);
        settings.target.dir = dir.string();
        settings.windowsDirectory = "C:\\WINDOWS";
        settings.reader.content = [this](const std::string&, uint16_t, std::string* out) {
            *out = memberData;
            return true;
        };
        settings.reader.attributes = [](const std::string&, uint16_t* a) {
            *a = 0x21;  // archive, read-only: installed without the read-only bit
            return true;
        };
    }
    void TearDown() override
    {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    int FullDiskInstall(const std::string& switches, std::string* out);
    PlanAction FileAction(const std::string& target, bool replaceQuestion = false)
    {
        PlanAction a;
        a.kind = PLAN_FILE;
        a.member = "A.DA_";
        a.target = target;
        a.date = MEMBER_DATE;
        a.replaceQuestion = replaceQuestion;
        return a;
    }
    // An existing file dated `seconds` after the member.
    void Existing(const fs::path& p, const std::string& text, long seconds)
    {
        fs::create_directories(p.parent_path());
        Save(p, text);
        struct tm t = {};
        t.tm_year = 94, t.tm_mon = 0, t.tm_mday = 31, t.tm_hour = 12, t.tm_isdst = -1;
        setenv("TZ", "PST8PDT", 1);  // the rule DOS times are read with here
        tzset();
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = mktime(&t) + seconds;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
};

TEST_F(HostInstall, TheReplaceQuestionIsAnsweredAsTheAnswersSay)
{
    struct Case {
        const char* what;
        bool keepNewer, replaceQuestion;
        long existingAge;  // seconds after the member's date
        const char* result;
        const char* content;
        const char* fileAnswer;  // ReplaceNewerFiles's answer for QUOR.HLP, or nullptr
    } cases[] = {
        {"newer file, Keep", true, true, 3600, "kept", "old", nullptr},
        {"newer file, Replace", false, true, 3600, "done", "new content", nullptr},
        {"older file, Keep", true, true, -3600, "done", "new content", nullptr},
        {"file of the member's very date, Keep", true, true, 0, "done", "new content", nullptr},
        {"newer file not guarded by the question", true, false, 3600, "done", "new content",
         nullptr},
        {"newer file, Keep, but Replace for it", true, true, 3600, "done", "new content",
         "Replace"},
        {"newer file, Replace, but Keep for it", false, true, 3600, "kept", "old", "Keep"},
        {"newer file, Keep for another", false, true, 3600, "done", "new content", "other"},
    };
    for (const Case& c : cases) {
        fs::path target = drive / "WINDOWS" / "QUOR.HLP";
        Existing(target, "old", c.existingAge);
        settings.replaceAnswers = Answers{};
        settings.replaceAnswers.replaceNewer = c.keepNewer ? ANSWER_KEEP : ANSWER_REPLACE;
        if (c.fileAnswer)
            NoteReplaceAnswer(&settings.replaceAnswers,
                              strcmp(c.fileAnswer, "other") ? "C:\\WINDOWS\\quor.hlp" : "OTHER.HLP",
                              strcmp(c.fileAnswer, "Replace") ? ANSWER_KEEP : ANSWER_REPLACE);
        HostExecutor e(settings);
        EXPECT_TRUE(e.File(FileAction("C:\\WINDOWS\\QUOR.HLP", c.replaceQuestion))) << c.what;
        EXPECT_STREQ(e.result(), c.result) << c.what;
        EXPECT_EQ(Text(target), c.content) << c.what;
        EXPECT_EQ(Listing(target.parent_path()), std::vector<std::string>{"QUOR.HLP"}) << c.what;
    }
}

// Actions with a problem in the plan, carried out as the installer treats them: a failure
// where the run stops or a language file fails, skipped where the installer leaves the entry
// out, done where the problem is only a remark; and a deletion pattern, which leaves hidden
// and system files as the installer's find does.
TEST_F(HostInstall, ActionsWithAProblemAreCarriedOutAsTheInstallerTreatsThem)
{
    struct Case {
        const char* what;
        PlanAction action;
        bool ok;
        const char* result;
        const char* written;  // a file below drive_c that must exist afterwards, or ""
    };
    auto file = [&](const std::string& problem, int64_t size, bool stops, bool language) {
        PlanAction a = FileAction("C:\\APP\\A.DAT");
        a.problem = problem, a.size = size, a.stops = stops, a.language = language;
        return a;
    };
    auto ini = [](const std::string& fileName, const std::string& problem) {
        PlanAction a;
        a.kind = PLAN_INI;
        a.file = fileName, a.iniSection = "S", a.key = "k", a.value = "!X.TMP";
        a.problem = problem;
        return a;
    };
    PlanAction refusedDeletion;
    refusedDeletion.kind = PLAN_DELETE;
    refusedDeletion.pattern = "DelFiles-3=C:\\APP\\*.*";
    refusedDeletion.problem = "never read";
    PlanAction deletion;  // of the normal files only, as a find with attribute 0 sees them
    deletion.kind = PLAN_DELETE;
    deletion.pattern = "C:\\APP\\*.OLD";
    PlanAction refusedMerge;
    refusedMerge.kind = PLAN_REGISTRY;
    refusedMerge.problem = "the directory is refused; nothing merged";
    PlanAction noTemplate;
    noTemplate.kind = PLAN_TYPE_MANAGER;
    noTemplate.road = "configuration";
    noTemplate.moves = {{"C:\\APP\\TYX.CNF", "", false}};
    noTemplate.problem = "the configuration template cannot be read";
    PlanAction driverMissing;
    driverMissing.kind = PLAN_TYPE_MANAGER;
    driverMissing.pass = 1;
    driverMissing.problem = "no entry delivers TYXSYS.DRV";
    Case cases[] = {
        {"an entry past the numbering's gap", file("never read", -1, false, false), true,
         "skipped", ""},
        {"a size out of range", file("the script's size is out of range", 5, false, false), true,
         "done", "APP/A.DAT"},
        {"a missing language file", file("no such member", -1, false, true), false, "failed", ""},
        {"a file the run stops at", file("not a plain file name", 5, true, false), false,
         "failed", ""},
        {"a deletion never read", refusedDeletion, true, "skipped", ""},
        {"a deletion pattern", deletion, true, "done", ""},
        {"not an INI entry", ini("", "not an INI entry; skipped"), true, "skipped", ""},
        {"an INI value written as it stands", ini("C:\\WINDOWS\\APP.INI", "written as it stands"),
         true, "done", "WINDOWS/APP.INI"},
        {"a refused registration folder", refusedMerge, true, "skipped", ""},
        {"a template that is not there", noTemplate, true, "done", ""},
        {"library and driver not both delivered", driverMissing, false, "failed", ""},
    };
    fs::create_directories(drive / "APP");
    Save(drive / "APP" / "KEEP.DAT", std::string("kept"));
    const std::pair<const char*, unsigned> olds[] = {
        {"N.OLD", 0}, {"R.OLD", PORT_ATTR_READONLY}, {"H.OLD", PORT_ATTR_HIDDEN},
        {"S.OLD", PORT_ATTR_SYSTEM}};
    for (auto [name, attributes] : olds) {
        std::string path = (drive / "APP" / name).string();
        Save(path, std::string("old"));
        PortSetAttributes(path.c_str(), attributes);
        if (PortGetAttributes(path.c_str()) != (int)attributes)
            GTEST_SKIP() << "the file system keeps no hidden or system bit";
    }
    for (const Case& c : cases) {
        HostExecutor e(settings);
        bool ok = false;
        switch (c.action.kind) {
        case PLAN_FILE: ok = e.File(c.action); break;
        case PLAN_DELETE: ok = e.Delete(c.action); break;
        case PLAN_INI: ok = e.Ini(c.action); break;
        case PLAN_REGISTRY: ok = e.Registry(c.action); break;
        default: ok = e.TypeManager(c.action); break;
        }
        EXPECT_EQ(ok, c.ok) << c.what << ": " << e.problem();
        EXPECT_STREQ(e.result(), c.result) << c.what;
        if (c.written[0]) {
            EXPECT_TRUE(fs::exists(drive / c.written)) << c.what;
            fs::remove(drive / c.written);
        }
        EXPECT_FALSE(fs::exists(drive / "APP" / "A.DAT")) << c.what;
        EXPECT_FALSE(fs::exists(drive / "WINDOWS" / "APP.INI")) << c.what;
        EXPECT_FALSE(e.restartNeeded) << c.what;
    }
    EXPECT_EQ(Text(drive / "APP" / "KEEP.DAT"), "kept");
    EXPECT_EQ(Listing(drive / "APP"), (std::vector<std::string>{"H.OLD", "KEEP.DAT", "S.OLD"}));
}

TEST_F(HostInstall, AFileIsWrittenDatedAndAReadOnlyOneIsReplaced)
{
    fs::path target = drive / "APP" / "A.DAT";
    Existing(target, "old", 0);
    chmod(target.c_str(), 0444);
    HostExecutor e(settings);
    ASSERT_TRUE(e.File(FileAction("C:\\APP\\A.DAT"))) << e.problem();
    EXPECT_EQ(Text(target), memberData);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);  // the member's read-only bit is not installed
    uint16_t date = 0, time = 0;
    PortHandle h = PortOpenRead(target.c_str());
    ASSERT_NE(h, PORT_NO_HANDLE);
    PortGetDosTime(h, &date, &time);
    PortClose(h);
    EXPECT_EQ(date, DATE_1994);
    EXPECT_EQ(time, TIME_NOON);
}

TEST_F(HostInstall, APersonalizedFileIsStamped)
{
    memberData = "head(" + std::string(NAME_MARKER) + ")(" + ORGANISATION_MARKER + ")tail";
    settings.name = "Marie Dupont";
    settings.organisation = "Orvex SA";
    PlanAction a = FileAction("C:\\APP\\P.EXE");
    a.personalized = true;
    HostExecutor e(settings);
    ASSERT_TRUE(e.File(a)) << e.problem();
    char name[MARKER_FIELD_SIZE], organisation[MARKER_FIELD_SIZE];
    PadMarkerField("Marie Dupont", MARKER_FIELD_SIZE, name);
    PadMarkerField("Orvex SA", MARKER_FIELD_SIZE, organisation);
    EXPECT_EQ(Text(drive / "APP" / "P.EXE"), "head(" + std::string(name, MARKER_FIELD_SIZE) + ")(" +
                                                 std::string(organisation, MARKER_FIELD_SIZE) +
                                                 ")tail");
}

TEST_F(HostInstall, LinksInThePrefixAreRefusedNotFollowed)
{
    fs::path outside = dir / "outside";
    fs::create_directories(outside);
    Save(outside / "victim", std::string("precious"));
    fs::create_directories(drive / "APP");
    fs::create_symlink(outside / "victim", drive / "APP" / "A.DAT");  // under the target's name
    fs::create_symlink(outside, drive / "LINKED");                    // a folder on the way
    for (const char* target : {"C:\\APP\\A.DAT", "C:\\app\\a.dat", "C:\\LINKED\\A.DAT"}) {
        HostExecutor e(settings);
        EXPECT_FALSE(e.File(FileAction(target))) << target;
        EXPECT_STREQ(e.result(), "failed");
        EXPECT_NE(e.problem().find("symbolic link"), std::string::npos) << e.problem();
    }
    EXPECT_EQ(Text(outside / "victim"), "precious");
    EXPECT_EQ(Listing(outside), std::vector<std::string>{"victim"});
    EXPECT_EQ(Listing(drive / "APP"), std::vector<std::string>{"A.DAT"});
}

TEST_F(HostInstall, ExistingFoldersMatchWithoutRegardToCase)
{
    fs::create_directories(drive / "windows" / "system32");
    HostExecutor e(settings);
    ASSERT_TRUE(e.File(FileAction("C:\\WINDOWS\\SYSTEM32\\TYX32.DLL"))) << e.problem();
    EXPECT_EQ(Listing(drive), std::vector<std::string>{"windows"});
    EXPECT_EQ(Listing(drive / "windows"), std::vector<std::string>{"system32"});
    EXPECT_EQ(Text(drive / "windows" / "system32" / "TYX32.DLL"), memberData);
    // A missing folder keeps the case given.
    ASSERT_TRUE(e.File(FileAction("C:\\Orvex\\New\\B.DAT"))) << e.problem();
    EXPECT_TRUE(fs::exists(drive / "Orvex" / "New" / "B.DAT"));
}

// A full disk (a file-size limit, its signal ignored): the file fails, the old one stays
// and no temporary file is left.
TEST_F(HostInstall, AFullDiskLeavesTheOldFileWhole)
{
    fs::path target = drive / "APP" / "BIG.DAT";
    Existing(target, "old", 0);
    memberData.assign(1 << 20, 'x');
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        HostExecutor e(settings);
        bool ok = e.File(FileAction("C:\\APP\\BIG.DAT"));
        _exit(!ok && e.diskFull ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail as a full disk";
    EXPECT_EQ(Text(target), "old");
    EXPECT_EQ(Listing(target.parent_path()), std::vector<std::string>{"BIG.DAT"});
}

// The command on a full disk (a file-size limit, its signal ignored) with a product of two
// files and an INI setting, over an older BIG.DAT: its exit code, standard output into *out.
int HostInstall::FullDiskInstall(const std::string& switches, std::string* out)
{
    fs::path product = dir / "product";
    fs::create_directories(product / "files");
    Save(product / "UNPACK.INI",
         std::string("[InstallOptions]\r\nProduct=T1\r\nMarket=ROM\r\nRebootIsAllowed=No\r\n"
                     "DefAppDiskDrive=C:\r\nDefAppDir=\\APP\r\nGroupName=T\r\n\r\n"
                     "[ViewerPgm]\r\n1=1,A.DAT,5,N,.\r\n2=1,BIG.DAT,1048576,N,.\r\n"
                     "INI-1=APP.INI,S,k,v\r\nGroupTotalBytes=1048581\r\n"));
    Save(product / "files" / "A.DAT", std::string("hello"));
    Save(product / "files" / "BIG.DAT", std::string(1 << 20, 'x'));
    Existing(drive / "APP" / "BIG.DAT", "old", 0);
    fs::create_directories(dir / "bin");  // no Wine on the PATH
    return RunCommand("trap '' XFSZ; ulimit -f 256; PATH=" + (dir / "bin").string() + " " +
                          g_setuppack + " install --script '" + (product / "UNPACK.INI").string() +
                          "' --files '" + (product / "files").string() + "' --wine-prefix '" +
                          dir.string() + "' --json " + switches,
                      dir / "log.txt", out);
}

// The JSON records of the command's standard output.
static std::vector<std::string> JsonRecords(const std::string& out)
{
    std::vector<std::string> records;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        if (out.compare(at, 1, "{") == 0)
            records.push_back(out.substr(at, end - at));
    return records;
}

// Options and answers that cannot be carried out are refused before anything changes
// (exit 1), each with its own reason; a failed file's message shows its Windows path with
// single backslashes.
TEST_F(HostInstall, RefusalsComeBeforeAnythingChanges)
{
    std::string out;
    ASSERT_EQ(FullDiskInstall("", &out), 2) << out;  // the product, and BIG.DAT failing
    EXPECT_NE(out.find("setuppack: C:\\APP\\BIG.DAT: cannot be installed"), std::string::npos)
        << out;
    fs::remove_all(drive / "APP");
    Save(dir / "big.ini", "[Answers]\r\nAcceptAgreement=Yes\r\n;" + std::string(70000, 'x'));
    struct Case {
        std::string switches, reason;
    } cases[] = {
        {"--answers '" + (dir / "big.ini").string() + "'", "larger than 64 KiB"},
        {"--name " + std::string(29, 'n'), "--name: is refused: longer than 28 characters"},
        {"--organisation " + std::string(1024, 'o'),
         "--organisation: is refused: longer than 28 characters"},
        {"--destination 'Z:\\APP'", "--destination: cannot be placed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FullDiskInstall(c.switches, &out), 1) << c.switches << "\n" << out;
        EXPECT_NE(out.find(c.reason), std::string::npos) << c.switches << "\n" << out;
        EXPECT_FALSE(fs::exists(drive / "APP" / "A.DAT")) << c.switches;
    }
    // A plain tree's Windows and system folders outside the tree.
    const std::string root = g_setuppack + " install --script '" + (dir / "product" / "UNPACK.INI").string() +
                             "' --files '" + (dir / "product" / "files").string() + "' --root '" +
                             (dir / "tree").string() + "' ";
    for (const char* option : {"--windows", "--system"}) {
        const std::string command = root + option + " 'C:\\..\\..\\ESC'";
        EXPECT_EQ(RunCommand(command, dir / "log.txt", &out), 1) << command << "\n" << out;
        EXPECT_NE(out.find(std::string(option) + ": cannot be placed"), std::string::npos) << out;
        EXPECT_FALSE(fs::exists(dir / "tree" / "c" / "APP")) << option;
        EXPECT_FALSE(fs::exists(dir / "ESC")) << option;
    }
}

// On the full disk the second file fails, the run stops there (the INI setting after it is
// not tried), the old file stays whole with no temporary file beside it, and the log has one
// record per action tried, then exit 2.
TEST_F(HostInstall, AFullDiskEndsTheCommandWithExit2AndItsLog)
{
    std::string out;
    int code = FullDiskInstall("", &out);
    EXPECT_EQ(code, 2) << out;
    EXPECT_EQ(Text(drive / "APP" / "BIG.DAT"), "old");
    // Beside them the installation record, which ends with the failed file, and the copy of
    // the old BIG.DAT it kept to restore.
    EXPECT_EQ(Listing(drive / "APP"),
              (std::vector<std::string>{"A.DAT", "BIG.DAT", "INSTALL.LOG", "UNINSTAL"}));
    const std::string record = Text(drive / "APP" / "INSTALL.LOG");
    // Its last action's intent, then the confirmation that it failed.
    const size_t last = record.rfind('\n', record.size() - 2);
    const size_t intent = record.rfind('\n', last - 1);
    EXPECT_NE(record.find("BIG.DAT\", \"size\"", intent), std::string::npos) << record;
    EXPECT_NE(record.find("{\"kind\": \"confirm\", \"result\": \"failed\"", last), std::string::npos)
        << record;
    EXPECT_EQ(Text(drive / "APP" / "UNINSTAL" / "F0000001.OLD"), "old");
    EXPECT_FALSE(fs::exists(drive / "windows" / "APP.INI"));
    std::vector<std::string> records = JsonRecords(out);
    ASSERT_EQ(records.size(), 4u) << out;
    EXPECT_NE(records[0].find("\"kind\": \"start\""), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"member\": \"A.DAT\""), std::string::npos) << records[1];
    EXPECT_NE(records[1].find("\"result\": \"done\""), std::string::npos) << records[1];
    EXPECT_NE(records[2].find("\"member\": \"BIG.DAT\""), std::string::npos) << records[2];
    EXPECT_NE(records[2].find("\"result\": \"failed\", \"error\": " + std::to_string(EFBIG)),
              std::string::npos)
        << records[2];
    EXPECT_NE(records[3].find("\"exit\": 2, \"result\": \"the disk is full\""),
              std::string::npos)
        << records[3];
}

// The same failure with answers that say RollbackOnFailure=Yes: the installation undoes what
// it did from its record, as setuppack uninstall would (the new A.DAT, the record and its
// copies go, the old BIG.DAT stays); the exit code stays 2 and the log lists each undo step
// and then says that it was rolled back.
TEST_F(HostInstall, AFailedInstallationWithRollbackOnFailureIsUndone)
{
    Save(dir / "ANSWERS.INI", std::string("[Answers]\r\nAcceptAgreement=Yes\r\nName=Marie Dupont\r\nRollbackOnFailure=Yes\r\n"));
    std::string out;
    int code = FullDiskInstall("--answers '" + (dir / "ANSWERS.INI").string() + "'", &out);
    EXPECT_EQ(code, 2) << out;
    EXPECT_EQ(Listing(drive / "APP"), std::vector<std::string>{"BIG.DAT"});
    EXPECT_EQ(Text(drive / "APP" / "BIG.DAT"), "old");
    EXPECT_FALSE(fs::exists(drive / "windows" / "APP.INI"));
    std::vector<std::string> records = JsonRecords(out);
    ASSERT_GE(records.size(), 3u) << out;
    const std::string& rollback = records[records.size() - 2];
    EXPECT_NE(rollback.find("\"kind\": \"rollback\""), std::string::npos) << rollback;
    EXPECT_NE(rollback.find("\"result\": \"rolled back\""), std::string::npos) << rollback;
    EXPECT_NE(records.back().find("\"exit\": 2"), std::string::npos) << records.back();
    EXPECT_NE(out.find("A.DAT\", \"result\": \"done\""), std::string::npos)
        << "no undo step removed A.DAT: " << out;
}

TEST(ProfileText, WrittenAsWinesProfileFunctionsRewriteIt)
{
    struct Case {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        bool deletes, changed;
        const char* after;
    } cases[] = {
        {"a key's value, matched without case, blank lines dropped",
         "[Fonts]\nA = 1\n\n[Other]\nx=y\n", "fonts", "a", "2", false, true,
         "[Fonts]\r\nA=2\r\n[Other]\r\nx=y\r\n"},
        {"a new key ends its section", "[S]\r\nk=v\r\n[T]\r\n", "S", "n", "  w  ", false, true,
         "[S]\r\nk=v\r\nn=w\r\n[T]\r\n"},
        {"a new section ends the file without a blank line", "; top\r\n[S]\r\nk=v\r\n", "New", "k",
         "v", false, true, "; top\r\n[S]\r\nk=v\r\n[New]\r\nk=v\r\n"},
        {"the same value changes nothing", "[S]\n\nk=v\n", "s", "K", "v", false, false,
         "[S]\n\nk=v\n"},
        {"a key removed", "[S]\r\nk=v\r\nj=w\r\n", "S", "K", "", true, true, "[S]\r\nj=w\r\n"},
        {"a missing key to remove", "[S]\nj=w\n", "S", "k", "", true, false, "[S]\nj=w\n"},
    };
    for (const Case& c : cases) {
        std::string text = c.before;
        EXPECT_EQ(ProfileWriteText(&text, c.section, c.key, c.value, c.deletes), c.changed)
            << c.what;
        EXPECT_EQ(text, c.after) << c.what;
    }
}

// The fonts' step: the delivered files move to the Windows directory and its PFM folder,
// and their registration lines go into TYX.INI as the plan lists them.
TEST_F(HostInstall, FontsAreMovedAndRegisteredInTyxIni)
{
    fs::create_directories(drive / "APP" / "PFM");
    Save(drive / "APP" / "QC.PFB", "outline");
    Save(drive / "APP" / "PFM" / "QC.VVV", "axes");
    PlanAction a;
    a.kind = PLAN_TYPE_MANAGER;
    a.road = "fonts";
    a.moves = {{"C:\\APP\\QC.PFB", "C:\\WINDOWS\\QC.PFB", false},
               {"C:\\APP\\PFM\\QC.VVV", "C:\\WINDOWS\\PFM\\QC.VVV", false}};
    a.settings = {
        "C:\\WINDOWS\\TYX.INI [VVFonts] Sans=C:\\WINDOWS\\PFM\\QC.VVV,C:\\WINDOWS\\QC.PFB",
        "C:\\WINDOWS\\TYX.INI [Fonts] Sans=C:\\WINDOWS\\PFM\\QC.PFM,C:\\WINDOWS\\QC.PFB"};
    HostExecutor e(settings);
    ASSERT_TRUE(e.TypeManager(a)) << e.problem();
    EXPECT_EQ(Text(drive / "WINDOWS" / "QC.PFB"), "outline");
    EXPECT_EQ(Text(drive / "WINDOWS" / "PFM" / "QC.VVV"), "axes");
    EXPECT_FALSE(fs::exists(drive / "APP" / "QC.PFB"));
    EXPECT_EQ(Text(drive / "WINDOWS" / "TYX.INI"),
              "[VVFonts]\r\nSans=C:\\WINDOWS\\PFM\\QC.VVV,C:\\WINDOWS\\QC.PFB\r\n"
              "[Fonts]\r\nSans=C:\\WINDOWS\\PFM\\QC.PFM,C:\\WINDOWS\\QC.PFB\r\n");
}

TEST_F(HostInstall, ProgramManagerItemsBecomeShortcutsWithTheirArguments)
{
    struct Case {
        const char* item;
        const char* title;
        ShellLink link;
    } cases[] = {
        {"C:\\WINDOWS\\NOTEPAD.EXE C:\\APP\\README.TXT,\"Read me, now\"",
         "Read me, now",
         {"C:\\WINDOWS\\NOTEPAD.EXE", "", "C:\\APP\\README.TXT", "", 0}},
        {"C:\\APP\\QUORREAD.EXE,Reader,C:\\APP\\QUOR.ICO,2,-1,-1,C:\\APP",
         "Reader",
         {"C:\\APP\\QUORREAD.EXE", "C:\\APP", "", "C:\\APP\\QUOR.ICO", 2}},
    };
    PlanAction a;
    a.kind = PLAN_PROGMAN;
    a.group = "Quorvin Reader";
    a.commands = {"[CreateGroup(Quorvin Reader)]", "[ShowGroup(Quorvin Reader,1)]"};
    for (const Case& c : cases)
        a.commands.push_back(std::string("[AddItem(") + c.item + ")]");
    HostExecutor e(settings);
    ASSERT_TRUE(e.Progman(a)) << e.problem();
    std::string user = getpwuid(getuid())->pw_name;
    fs::path group = drive / "users" / user / "AppData" / "Roaming" / "Microsoft" / "Windows" /
                     "Start Menu" / "Programs" / "Quorvin Reader";
    for (const Case& c : cases) {
        fs::path link = group / (std::string(c.title) + ".lnk");
        ASSERT_TRUE(fs::exists(link)) << c.title;
        ShellLink read;
        ASSERT_TRUE(ReadShellLink(Text(link), &read)) << c.title;
        EXPECT_EQ(read.target, c.link.target) << c.title;
        EXPECT_EQ(read.workingDirectory, c.link.workingDirectory) << c.title;
        EXPECT_EQ(read.arguments, c.link.arguments) << c.title;
        EXPECT_EQ(read.iconFile, c.link.iconFile) << c.title;
        EXPECT_EQ(read.iconIndex, c.link.iconIndex) << c.title;
    }
    EXPECT_EQ(e.notes.size(), 1u);  // the arguments, which Wine's server would refuse
}

// Group and item names come from the installer: in a plain tree as in a prefix, a name that
// would lead out of the menu (dots, a slash) is refused, and nothing lands outside it.
TEST_F(HostInstall, MenuNamesThatLeadOutOfTheMenuAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> commands;
    } cases[] = {
        {"a group of dots", {"[CreateGroup(..)]", "[AddItem(C:\\APP\\A.EXE,Escaped)]"}},
        {"a group with slashes", {"[CreateGroup(../../escaped)]", "[AddItem(C:\\APP\\A.EXE,A)]"}},
        {"a title with slashes", {"[CreateGroup(Quorvin)]", "[AddItem(C:\\APP\\A.EXE,../../../escaped)]"}},
        {"a title of dots in a part", {"[CreateGroup(Quorvin)]", "[AddItem(C:\\APP\\A.EXE,..\\..\\escaped)]"}},
    };
    for (HostForm form : {HOST_ROOT, HOST_WINE_PREFIX})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (form == HOST_ROOT ? " in a plain tree" : " in a prefix"));
            fs::path target = dir / "target" / "inner";
            fs::remove_all(dir / "target");
            fs::create_directories(target / "drive_c");
            settings.target.form = form;
            settings.target.dir = target.string();
            PlanAction a;
            a.kind = PLAN_PROGMAN;
            a.group = "Quorvin";
            a.commands = c.commands;
            HostExecutor e(settings);
            EXPECT_FALSE(e.Progman(a));
            EXPECT_STREQ(e.result(), "failed");
            EXPECT_EQ(Listing(dir / "target"), std::vector<std::string>{"inner"});
            for (const auto& f : fs::recursive_directory_iterator(target))
                EXPECT_EQ(f.path().string().find("scaped"), std::string::npos) << f.path();
        }
}

// The refusal comes before anything is read or written: a stand-in wineserver that
// answers as a running one.
TEST_F(HostInstall, APrefixInUseIsRefused)
{
    fs::path bin = dir / "bin";
    fs::create_directories(bin);
    Save(bin / "wineserver", std::string("#!/bin/sh\nexit 0\n"));
    chmod((bin / "wineserver").c_str(), 0755);
    std::string out;
    int code =
        RunCommand("PATH=" + bin.string() + ":$PATH " + g_setuppack + " install '" +
                       (dir / "SETUP.EXE").string() + "' --wine-prefix '" + dir.string() + "'",
                   dir / "log.txt", &out);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("in use by Wine"), std::string::npos) << out;
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"bin", "drive_c", "log.txt"}));
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], "--bin=", 6) == 0)
            g_setuppack = std::string(argv[i] + 6) + "/setuppack";
    ToolStart("host_install_test");
    return RUN_ALL_TESTS();
}
