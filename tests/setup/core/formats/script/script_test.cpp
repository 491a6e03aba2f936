// Value syntax and enumeration rules of the install script, read through the host-side
// INI reader with the profile functions' matching rules.
#include "setup/core/formats/ini_file.h"
#include "setup/core/formats/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns an INI image parsed from the given text and a reader built from its address. The reader is
// made only after parsing, and the destructor frees the image.
struct Script {
    IniFile ini;
    ScriptReader reader;
    explicit Script(const std::string& text)
    {
        IniFileFromText(&ini, text.data(), text.size());
        reader = IniFileReader(&ini);
    }
    ~Script() { IniFileFree(&ini); }
};

// Runs a walk over one section and records each visit as "key=value", in walk order. The lambda
// captures nothing, so it converts to the plain function pointer the walk expects; the vector
// travels through the void* context. It returns 1 so the walk goes on.
std::vector<std::string> Collect(int (*walk)(const ScriptReader*, const char*, const char*,
                                             ScriptValueFn, void*),
                                 const Script& s, const char* section, const char* prefix)
{
    std::vector<std::string> keys;
    walk(
        &s.reader, section, prefix,
        [](void* c, const char* key, const char* value) {
            ((std::vector<std::string>*)c)->push_back(std::string(key) + "=" + value);
            return 1;
        },
        &keys);
    return keys;
}

// Like Collect, but through ForEachLanguageValue, and it records only the keys.
std::vector<std::string> CollectLanguage(const Script& s, const char* section)
{
    std::vector<std::string> keys;
    ForEachLanguageValue(
        &s.reader, section,
        [](void* c, const char* key, const char*) {
            ((std::vector<std::string>*)c)->push_back(key);
            return 1;
        },
        &keys);
    return keys;
}

}  // namespace

// Fields are trimmed of blanks, and the packing letter is read without regard to case: N stored, A
// text, B binary, X other. In the "-3,,,A.DLL" case, empty fields are skipped, so the fifth field
// is TEMP_DIR and "Yes" gives PACKING_OTHER. "\t+4x" shows that leading blanks and a sign are
// accepted and text after the digits is dropped.
TEST(FileEntry, ParsesFieldsPackingAndBlanks)
{
    struct Case {
        const char* value;
        int disk;
        const char* name;
        int size;
        int packing;
        const char* dest;
    } cases[] = {
        {"1,QUORCORE.DLL,364640,B,.", 1, "QUORCORE.DLL", 364640, PACKING_BINARY, "."},
        {"1,  QUORCORE.DLL  ,364640,B,.", 1, "QUORCORE.DLL", 364640, PACKING_BINARY, "."},
        {" 2 , QUORCORE.DLL , 364640 , b , .\\HELP", 2, "QUORCORE.DLL", 364640, PACKING_BINARY,
         ".\\HELP"},
        {"1,README.TXT,10,N,WINDOWSDIR", 1, "README.TXT", 10, PACKING_STORED, "WINDOWSDIR"},
        {"1,README.TXT,10,n,WINDOWSDIR", 1, "README.TXT", 10, PACKING_STORED, "WINDOWSDIR"},
        {"1,README.TXT,10,a,.", 1, "README.TXT", 10, PACKING_TEXT, "."},
        {"1,README.TXT,10,x,.", 1, "README.TXT", 10, PACKING_OTHER, "."},
        // empty fields between separators do not count
        {"-3,,,A.DLL,,,7,,Yes,,TEMP_DIR", -3, "A.DLL", 7, PACKING_OTHER, "TEMP_DIR"},
        {"\t+4x,B.DLL,-12,N,.", 4, "B.DLL", -12, PACKING_STORED, "."},
    };
    for (const Case& c : cases) {
        FileEntry e;
        ASSERT_EQ(ParseFileEntry(c.value, &e), 1) << c.value;
        EXPECT_EQ(e.disk, c.disk) << c.value;
        EXPECT_STREQ(e.fileName, c.name) << c.value;
        EXPECT_EQ(e.size, c.size) << c.value;
        EXPECT_EQ(e.packing, c.packing) << c.value;
        EXPECT_STREQ(e.destination, c.dest) << c.value;
    }
}

// Each value fails because it has fewer than five non-blank fields: "1,A.DLL,10,N,,  " ends in a
// blank fifth field, and "A.DLL,10,N,." has only four.
TEST(FileEntry, FewerThanFiveFieldsFail)
{
    FileEntry e;
    for (const char* v : {"", "1", "1,A.DLL", "1,A.DLL,10,N", "1,A.DLL,10,N,,  ", "A.DLL,10,N,."})
        EXPECT_EQ(ParseFileEntry(v, &e), 0) << v;
}

// Any packing but PACKING_STORED replaces the last character of the name with '_'. An empty name
// stays empty rather than touching a character before it.
TEST(FileEntry, MemberNameFollowsPacking)
{
    char m[16];
    MemberName("QUORCORE.DLL", PACKING_BINARY, m, sizeof m);
    EXPECT_STREQ(m, "QUORCORE.DL_");
    MemberName("QUORREAD.REG", PACKING_TEXT, m, sizeof m);
    EXPECT_STREQ(m, "QUORREAD.RE_");
    MemberName("QUORREAD.REG", PACKING_OTHER, m, sizeof m);
    EXPECT_STREQ(m, "QUORREAD.RE_");
    MemberName("SETUP.EXE", PACKING_STORED, m, sizeof m);
    EXPECT_STREQ(m, "SETUP.EXE");
    MemberName("", PACKING_BINARY, m, sizeof m);
    EXPECT_STREQ(m, "");
}

// Tokens match whole and ignore case, so "WINDOWSDIRX" and ".\\PFM" both count as relative.
TEST(Destination, TokensAndRelativeDirectories)
{
    EXPECT_EQ(DestinationToken("WINDOWSDIR"), DEST_WINDOWSDIR);
    EXPECT_EQ(DestinationToken("windowssysdir"), DEST_WINDOWSSYSDIR);
    EXPECT_EQ(DestinationToken("."), DEST_CHOSEN);
    EXPECT_EQ(DestinationToken("Pfb_Dir"), DEST_PFB_DIR);
    EXPECT_EQ(DestinationToken("PFM_DIR"), DEST_PFM_DIR);
    EXPECT_EQ(DestinationToken("temp_dir"), DEST_TEMP_DIR);
    EXPECT_EQ(DestinationToken(".\\PFM"), DEST_RELATIVE);
    EXPECT_EQ(DestinationToken("WINDOWSDIRX"), DEST_RELATIVE);

    // The text after the leading '.' is appended to the directory, and a trailing backslash is
    // dropped, so ".\\HELP\\" gives the same result as ".\\HELP".
    char out[260];
    ASSERT_TRUE(RelativeDestination("D:\\QUORREAD", ".\\HELP", out, sizeof out));
    EXPECT_STREQ(out, "D:\\QUORREAD\\HELP");
    ASSERT_TRUE(RelativeDestination("D:\\QUORREAD", ".\\HELP\\", out, sizeof out));
    EXPECT_STREQ(out, "D:\\QUORREAD\\HELP");
    // "D:\\QUORREAD\\HELP" is 16 characters: it needs 17 bytes with its terminating zero.
    // Guard bytes behind the buffer show a write past it.
    struct {
        char out[17];
        char guard[8];
    } b;
    // Sizes 12 and 16 must fail, and 17 must succeed. Each pass first fills the buffer and guard
    // with '#' and then checks that no byte from out+size onward changed. The STREQ after the loop
    // relies on the last pass, size 17, having written the path.
    for (size_t size : {12, 16, 17}) {
        memset(&b, '#', sizeof b);
        EXPECT_EQ(RelativeDestination("D:\\QUORREAD", ".\\HELP", b.out, size), size == 17) << size;
        EXPECT_EQ(std::string(b.out + size, sizeof b - size), std::string(sizeof b - size, '#'))
            << size;
    }
    EXPECT_STREQ(b.out, "D:\\QUORREAD\\HELP");
}

// The value splits into language, installed name and the rest as entry text. In the second case
// the words after the space are not kept in the entry text. Each bad form is rejected: an empty
// language or installed name, or an entry text that is missing or not accepted.
TEST(LanguageEntry, SplitsNameInstalledNameAndEntryText)
{
    LanguageEntry e;
    ASSERT_TRUE(ParseLanguageEntry("English,OQINLIB.DLL,1,FRNINLIB.DLL,44336,B,TEMP_DIR", &e));
    EXPECT_STREQ(e.language, "English");
    EXPECT_STREQ(e.installedName, "OQINLIB.DLL");
    EXPECT_STREQ(e.entryText, "1,FRNINLIB.DLL,44336,B,TEMP_DIR");
    ASSERT_TRUE(ParseLanguageEntry("French,X.DLL,1,Y.DLL,5,N,. trailing words", &e));
    EXPECT_STREQ(e.entryText, "1,Y.DLL,5,N,.");
    for (const char* bad : {",X.DLL,1,Y.DLL,5,N,.", "French,,1,Y.DLL,5,N,.", "French,X.DLL,",
                            "French,X.DLL, 1,Y.DLL", "French", "French,X.DLL"})
        EXPECT_FALSE(ParseLanguageEntry(bad, &e)) << bad;
}

// "1" and "2" are read, and "4" never is, because the family ends at the missing 3. DelFiles-2 is
// empty, so DelFiles-3 is never reached. The section is found as "VIEWERPGM" as well, so section
// names ignore case, and a missing section yields nothing.
TEST(Enumeration, NumberedFamiliesEndAtGapsAndEmptyValues)
{
    Script s("[ViewerPgm]\n1=a\n2=b\n4=d\nDelFiles-1=x\nDelFiles-2=\nDelFiles-3=z\n");
    EXPECT_EQ(Collect(ForEachNumberedValue, s, "ViewerPgm", ""),
              (std::vector<std::string>{"1=a", "2=b"}));
    EXPECT_EQ(Collect(ForEachNumberedValue, s, "VIEWERPGM", "DelFiles-"),
              (std::vector<std::string>{"DelFiles-1=x"}));
    EXPECT_TRUE(Collect(ForEachNumberedValue, s, "Missing", "").empty());
}

TEST(Enumeration, LanguageGroupsEndAtFirstMissingEntry)
{
    // Group 2 ends at its gap (m = 3); group 3 has no m = 1, so group 4 is never read.
    Script s("[InstallPgm]\n"
             "Language-1-1=a\nLanguage-1-2=b\n"
             "Language-2-1=c\nLanguage-2-2=d\nLanguage-2-4=never\n"
             "Language-3-2=never\nLanguage-4-1=never\n"
             "[Tyx]\nLanguage-2-1=never\n");
    EXPECT_EQ(
        CollectLanguage(s, "InstallPgm"),
        (std::vector<std::string>{"Language-1-1", "Language-1-2", "Language-2-1", "Language-2-2"}));
    EXPECT_TRUE(CollectLanguage(s, "Tyx").empty());
}

namespace {
// Records what Target installs. When the count of files reaches failAt, Target returns 0 to stand
// for a failed installation; the default -1 never matches.
struct Installed {
    std::vector<std::string> files;
    int failAt = -1;
};
int Target(void* c, const char* installed, const char* text)
{
    Installed* in = (Installed*)c;
    if ((int)in->files.size() == in->failAt)
        return 0;
    in->files.push_back(std::string(installed) + "<-" + text);
    return 1;
}
}  // namespace

// The chosen name matches entries whose language starts with it, with case kept. So "English"
// picks up EnglishUK but not "english", and French picks up only its own entry.
TEST(InstallLanguageFiles, MatchesTheChosenNameAsAPrefix)
{
    Script s("[InstallPgm]\n"
             "Language-1-1=English,OQINLIB.DLL,1,ENGINLIB.DLL,100,B,TEMP_DIR\n"
             "Language-1-2=French,OQINLIB.DLL,1,FRNINLIB.DLL,100,B,TEMP_DIR\n"
             "Language-2-1=EnglishUK,EXTRA.DLL,1,EXTRA.DLL,5,N,.\n"
             "Language-2-2=english,LOWER.DLL,1,LOWER.DLL,5,N,.\n");
    Installed en, fr, de;
    EXPECT_EQ(InstallLanguageFilesFrom(&s.reader, SECTION_INSTALLPGM, "English", Target, &en), 1);
    EXPECT_EQ(en.files, (std::vector<std::string>{"OQINLIB.DLL<-1,ENGINLIB.DLL,100,B,TEMP_DIR",
                                                  "EXTRA.DLL<-1,EXTRA.DLL,5,N,."}));
    EXPECT_EQ(InstallLanguageFilesFrom(&s.reader, SECTION_INSTALLPGM, "French", Target, &fr), 1);
    EXPECT_EQ(fr.files, (std::vector<std::string>{"OQINLIB.DLL<-1,FRNINLIB.DLL,100,B,TEMP_DIR"}));
    // A language the section does not list installs nothing and succeeds.
    EXPECT_EQ(InstallLanguageFilesFrom(&s.reader, SECTION_INSTALLPGM, "German", Target, &de), 1);
    EXPECT_TRUE(de.files.empty());
}

// In ViewerPgm the first entry has an empty installed name, so the call returns 0 before Target
// runs at all. In HelpFile, failAt = 1 lets A.DLL through and fails B.DLL, so the walk ends with 0
// after one file.
TEST(InstallLanguageFiles, StopsAtTheFirstBadOrFailingEntry)
{
    Script s("[ViewerPgm]\n"
             "Language-1-1=French,,1,A.DLL,1,N,.\n"
             "Language-1-2=French,B.DLL,1,B.DLL,1,N,.\n"
             "[HelpFile]\n"
             "Language-1-1=French,A.DLL,1,A.DLL,1,N,.\n"
             "Language-1-2=French,B.DLL,1,B.DLL,1,N,.\n");
    Installed bad;
    EXPECT_EQ(InstallLanguageFilesFrom(&s.reader, SECTION_VIEWERPGM, "French", Target, &bad), 0);
    EXPECT_TRUE(bad.files.empty());
    Installed failing;
    failing.failAt = 1;
    EXPECT_EQ(InstallLanguageFilesFrom(&s.reader, SECTION_HELPFILE, "French", Target, &failing), 0);
    EXPECT_EQ(failing.files.size(), 1u);
}

// Sections come in ScriptSectionNames order. Within a section, numbered keys come before the
// language entries and the Regedit key. InstallOptions yields no members. "2=1,BROKEN" is still
// reported but with valid false, and language members carry their installed name, with the member
// taken from the entry text.
TEST(ScriptMembers, NamesEveryMemberOfEverySection)
{
    Script s("[InstallOptions]\nProduct=OQ2.0\n"
             "[InstallPgm]\n1=1,SETUP.EXE,100,N,.\n"
             "Language-1-1=English,OQINLIB.DLL,1,ENGINLIB.DLL,44336,B,TEMP_DIR\n"
             "Language-1-2=German,OQINLIB.DLL,1,DEUINLIB.DLL,44336,B,TEMP_DIR\n"
             "[ViewerPgm]\nRegedit=1,QUORREAD.REG,678,A,.\n1=1,QUORGRAF.DLL,1,N,.\n"
             "2=1,BROKEN\n"
             "[PlugIns]\n1 = 1 , PLUG.API , 9 , x , .\\PLUG_INS\n");
    std::vector<std::string> seen;
    EXPECT_EQ(ForEachScriptMember(
                  &s.reader,
                  [](void* c, const ScriptMember* m) {
                      std::string line = std::string(ScriptSectionNames[m->section]) + "/" +
                                         m->key + ":" + (m->valid ? m->member : "?");
                      if (m->installedName)
                          line += std::string(">") + m->installedName;
                      ((std::vector<std::string>*)c)->push_back(line);
                      return 1;
                  },
                  &seen),
              1);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "InstallPgm/1:SETUP.EXE",
                        "InstallPgm/Language-1-1:ENGINLIB.DL_>OQINLIB.DLL",
                        "InstallPgm/Language-1-2:DEUINLIB.DL_>OQINLIB.DLL",
                        "ViewerPgm/1:QUORGRAF.DLL",
                        "ViewerPgm/2:?",
                        "ViewerPgm/Regedit:QUORREAD.RE_",
                        "PlugIns/1:PLUG.AP_",
                    }));
}

// Lines starting with ';' are skipped, and section and key names are trimmed and ignore case. The
// first "Key" wins over the later "key". Inline ';' and commas stay in the value, and only matched
// surrounding quotes are stripped. A line without '=' defines no key.
TEST(IniFile, FollowsTheProfileFunctionsMatching)
{
    Script s("; comment=1\r\n[ Sec ]\r\n  Key\t=\t  value with, commas ; kept \r\n"
             "key=second\r\nQuoted=\" padded \"\r\nLone=\"x\r\nEmpty=\"\"\r\nNoEquals\r\n"
             "[Other]\r\nKey=other\r\n");
    char v[255];
    // The call returns the count of characters copied: "value with, commas ; kept" is 25.
    EXPECT_EQ(IniFileGet(&s.ini, "sec", "KEY", v, sizeof v), 25);
    EXPECT_STREQ(v, "value with, commas ; kept");
    IniFileGet(&s.ini, "Sec", "Quoted", v, sizeof v);
    EXPECT_STREQ(v, " padded ");
    IniFileGet(&s.ini, "Sec", "Lone", v, sizeof v);
    EXPECT_STREQ(v, "\"x");
    EXPECT_EQ(IniFileGet(&s.ini, "Sec", "Empty", v, sizeof v), 0);  // quotes around nothing
    EXPECT_STREQ(v, "");
    EXPECT_EQ(IniFileGet(&s.ini, "Sec", "NoEquals", v, sizeof v), 0);
    EXPECT_EQ(IniFileGet(&s.ini, "Sec", "; comment", v, sizeof v), 0);
    IniFileGet(&s.ini, "Other", "Key", v, sizeof v);
    EXPECT_STREQ(v, "other");
    char small[6];
    // A buffer of 6 holds 5 characters and the terminator, and the call returns 5.
    EXPECT_EQ(IniFileGet(&s.ini, "Sec", "Key", small, sizeof small), 5);
    EXPECT_STREQ(small, "value");
}
