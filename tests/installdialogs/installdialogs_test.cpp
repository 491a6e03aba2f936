// The destination dialog's space arithmetic, defaults and path rules, and the stamping of
// the personalization marker fields, under Wine against the French language library and
// real files (among them the viewer stand-in's own program file).
#include "setup/shell/banner.h"
#include "d_vtinst.h"
#include "setup/install/destination_dialog.h"
#include "installer_fixture.h"
#include "setup/core/marker_stamp.h"
#include "setup/shell/messages.h"
#include "setup/install/personalization.h"
#include "setup/install/section_installer.h"
#include "setup/shell/setup_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wintest::ReadAll;
using wintest::WriteAll;

// Counts every occurrence, overlapping ones included, because each search restarts one byte past
// the previous hit: "aaa" holds "aa" twice.
size_t Count(const std::string& haystack, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        n++;
    return n;
}

// A field as the stamper finds it: an opening parenthesis followed by the marker. The chunk test
// replaces 41 bytes with kName and keeps the size at 40000, so the marker is 40 bytes, the same
// length as the field the stamp writes after the parenthesis.
const std::string kName = std::string("(") + NAME_MARKER;
const std::string kOrganisation = std::string("(") + ORGANISATION_MARKER;

// The expected contents of a stamped field: the text followed by blanks up to 40 characters.
// Callers pass at most 40 characters, so the blank count stays within 0 to 40.
std::string Padded(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

class InstallDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(wintest::LoadTestLanguageLibrary());
    }

    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // Each test gets its own directory under the temporary path, named after the test, so
        // tests do not see each other's scripts or files; TearDown leaves the directory in place.
        root_ = std::string(temp) + "DLGTEST." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(root_.c_str(), nullptr);
        // SetupDirectory ends with a backslash and DestinationDirectory does not; Script writes
        // UNPACK.INI into root_, the directory both of them name.
        snprintf(SetupDirectory, sizeof SetupDirectory, "%s\\", root_.c_str());
        snprintf(DestinationDirectory, sizeof DestinationDirectory, "%s", root_.c_str());
        LanguageNumber = 1;  // English
        // Stamped passes this area to StampMarkerFields as the byte buffer the file is read into.
        DecompressWorkArea = malloc(DECOMPRESS_WORK_AREA_SIZE);
    }

    void TearDown() override
    {
        // free(nullptr) does nothing, so this stays correct after a test that has already freed
        // the area and set it to null.
        free(DecompressWorkArea);
        DecompressWorkArea = nullptr;
    }

    // Each call replaces the whole script, so a case inside a loop never inherits sections from
    // the case before it.
    void Script(const std::string& text) { WriteAll(root_ + "\\UNPACK.INI", text); }

    // The file's bytes after stamping it with the record's texts.
    std::string Stamped(const std::string& content, const char* name, const char* organisation,
                        int* fields = nullptr, int* chunks = nullptr)
    {
        std::string path = root_ + "\\FILE.BIN";
        WriteAll(path, content);
        char nameField[MARKER_FIELD_SIZE], organisationField[MARKER_FIELD_SIZE];
        // PadMarkerField limits each text to 28 characters; the expected Padded strings show the
        // stamped field as that text followed by blanks up to 40 bytes.
        PadMarkerField(name, 28, nameField);
        PadMarkerField(organisation, 28, organisationField);
        PortHandle h = PortOpenReadWrite(path.c_str());
        EXPECT_NE(h, PORT_NO_HANDLE);
        int count = 0;
        // The callback runs once for each chunk read and increments count. The return value is the
        // number of fields stamped. Both are handed back through the optional pointers.
        int n = StampMarkerFields(h, (uint8_t*)DecompressWorkArea, nameField, organisationField,
                                  [](void* c) { ++*(int*)c; }, &count);
        PortClose(h);
        if (fields)
            *fields = n;
        if (chunks)
            *chunks = count;
        return ReadAll(path);
    }

    std::string root_;
};

TEST_F(InstallDialogsTest, DefaultDestinationFromScriptOrLibrary)
{
    // The drive is the first character of DefAppDiskDrive, with its case kept and a colon added,
    // whatever follows it ("CD" gives "C:"). A missing DefAppDir takes the directory from the
    // language library, and a missing drive gives C.
    struct Case {
        const char* options;
        const char* expected;
    } cases[] = {
        {"DefAppDiskDrive=C\nDefAppDir=\\QUORREAD\n", "C:\\QUORREAD"},
        {"DefAppDiskDrive=C:\nDefAppDir=\\QUORREAD\n", "C:\\QUORREAD"},
        {"DefAppDiskDrive=CD\nDefAppDir=\\QUORREAD\n", "C:\\QUORREAD"},
        {"DefAppDiskDrive=d\nDefAppDir=\\Q\n", "d:\\Q"},
        {"DefAppDiskDrive=E:\n", "E:\\ORVEX\\QUORREAD"},  // string 134
        {"", "C:\\ORVEX\\QUORREAD"},
    };
    for (const Case& c : cases) {
        Script(std::string("[InstallOptions]\n") + c.options);
        char text[260];
        DefaultDestinationText(text, sizeof text);
        EXPECT_STREQ(text, c.expected) << c.options;
    }
}

TEST_F(InstallDialogsTest, SectionSizesCountWholeKilobytesAndTheChosenLanguage)
{
    // The expected viewer total fits each file rounded up to whole kilobytes: A.DLL and B.DLL give
    // 1 each, group 1's English pair gives 1 + 401 (410512 bytes), and group 3's pair gives 1 + 2
    // (2048 bytes). Group 1's French entry is skipped for English, and OLEFiles adds to none of
    // the figures checked below.
    Script("[ViewerPgm]\n"
           "1=1,A.DLL,1024,N,.\n"
           "2=1,B.DLL,1023,B,.\n"
           "4=1,GAP.DLL,999999,N,.\n"              // after the gap: never counted
           "Language-1-1=English,V.DLL,1,E.DLL,410512,B,.\n"
           "Language-1-2=French,V.DLL,1,F.DLL,5000,B,.\n"
           "Language-2-1=English\n"                 // does not parse: ends group 2
           "Language-2-2=English,W.DLL,1,W.DLL,7000,B,.\n"
           "Language-3-1=EnglishUK,X.DLL,1,X.DLL,2048,B,.\n"  // name compared over its length
           "[OLEFiles]\n1=1,OLE.DLL,500000,N,.\n"
           "[SampleArt]\n1=1,S.QDF,10240,B,.\\SAMPLES\n"
           "[HelpFile]\n1=1,H.HLP,0,N,.\n"
           "[SrchPlugin]\n1=1,QUORSRCH.DLL,3000,B,.\n");
    ComputeSectionSizes();
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_VIEWER], 2 + 1 + 401 + 3);
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_SAMPLE_ART], 11);
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_HELP], 1);
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_SEARCH], 3);
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_README], 0);
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_TYX], 0);

    // RequiredKilobytes adds the slots of the selected components. The README slot holds 0 here,
    // so viewer, help and README come to 407 + 1.
    ComponentSelection = COMPONENT_VIEWER | COMPONENT_HELP | COMPONENT_README;
    EXPECT_EQ(RequiredKilobytes(), 407 + 1);
    // 0x7F sets the seven low bits. The expected sum adds viewer, sample art, help and search,
    // because the README and TYX slots are 0.
    ComponentSelection = 0x7F;
    EXPECT_EQ(RequiredKilobytes(), 407 + 11 + 1 + 3);

    // Group 1 now counts its French pair, 1 + 5 (5000 bytes rounded up), in place of 1 + 401.
    // Group 3 has no French entry and adds nothing.
    LanguageNumber = 2;  // French: its entry instead of the English ones
    ComputeSectionSizes();
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_VIEWER], 2 + 1 + 5);

    // A number outside 1 to 11 counts the English files, which the installation then installs.
    for (int16_t outside : {0, 12, -1}) {
        LanguageNumber = outside;
        ComputeSectionSizes();
        EXPECT_EQ(SectionKilobytes[SIZE_SLOT_VIEWER], 2 + 1 + 401 + 3) << outside;
    }
}

TEST_F(InstallDialogsTest, HugeSizesSaturateInsteadOfWrapping)
{
    std::string script = "[ViewerPgm]\n";
    // Each file of 2147483647 bytes rounds up to 2097152 KB, and 1024 of them make 2^31, one past
    // INT32_MAX.
    for (int k = 1; k <= 1024; k++)
        script += std::to_string(k) + "=1,F" + std::to_string(k) + ".BIN,2147483647,N,.\n";
    Script(script);
    ComputeSectionSizes();
    EXPECT_EQ(SectionKilobytes[SIZE_SLOT_VIEWER], INT32_MAX);  // 1024 * 2097152 would wrap
    int32_t sizes[SIZE_SLOT_COUNT] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    // With every slot at INT32_MAX and every bit selected, the required total also stops at
    // INT32_MAX.
    EXPECT_EQ(RequiredKilobytesFor(0x7F, sizes), INT32_MAX);
}

// The dialog as it opens (made modeless here, so its fields can be read in-process).
TEST_F(InstallDialogsTest, DialogOpensWithDefaultsAndSpaceFigures)
{
    // admin and node set the two network-install flags, which change the caption's suffix;
    // freeShown says whether the free-space field holds a positive figure when the dialog opens.
    struct Case {
        const char* drive;
        int16_t admin, node;
        const char* destination;
        bool freeShown;
        const char* caption;
    } cases[] = {
        {"c", 0, 0, "c:\\QUORREAD", true, "Installation Quorvin"},  // lower case names drive C too
        {"R", 1, 0, "R:\\QUORREAD", false, "Installation Quorvin admin. de r\xE9seau"},  // no drive R
        {"C:", 0, 1, "C:\\QUORREAD", true, "Installation Quorvin noeud de r\xE9seau"},
    };
    for (const Case& c : cases) {
        Script(std::string("[InstallOptions]\nDefAppDiskDrive=") + c.drive +
               "\nDefAppDir=\\QUORREAD\n[ViewerPgm]\n1=1,A.EXE,10240,B,.\n[SampleArt]\n1=1,S.QDF,99999,N,.\n");
        AdminNetworkInstall = c.admin;
        NetworkNodeInstall = c.node;
        ComponentSelection = COMPONENT_VIEWER | COMPONENT_SAMPLE_ART | COMPONENT_SEARCH | COMPONENT_HELP;
        // A copy of the template from the French library, created modeless with setup's own dialog
        // procedure; the copy stays locked until the window is destroyed.
        HGLOBAL copy = LoadDialogTemplate(LanguageLibrary, DLG_DESTINATION);
        ASSERT_NE(copy, nullptr);
        HWND dialog = CreateDialogIndirectParamA(SetupInstance, (LPCDLGTEMPLATEA)GlobalLock(copy), nullptr,
                                                 DLGVTINSTALL, 0);
        ASSERT_NE(dialog, nullptr);
        char text[260];
        GetDlgItemTextA(dialog, IDC_DEST_REQUIRED_KB, text, sizeof text);
        EXPECT_STREQ(text, "11") << c.drive;  // the viewer only: sample art deselected, no help file
        // In all three cases, opening the dialog leaves only the viewer and help selected and
        // drops sample art and search.
        EXPECT_EQ(ComponentSelection, COMPONENT_VIEWER | COMPONENT_HELP);
        GetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, text, sizeof text);
        EXPECT_STREQ(text, c.destination);
        GetDlgItemTextA(dialog, IDC_DEST_PRODUCT, text, sizeof text);
        EXPECT_STREQ(text, "Quorvin Reader 2.0");
        GetWindowTextA(dialog, text, sizeof text);
        EXPECT_STREQ(text, c.caption);
        GetDlgItemTextA(dialog, IDC_DEST_FREE_KB, text, sizeof text);
        // Drive R does not exist under Wine (see FreeSpaceOfExistingDrivesOnly), so its field
        // stays empty and ReadKilobytes reads 0.
        EXPECT_EQ(ReadKilobytes(text) > 0, c.freeShown) << c.drive << " shows [" << text << "]";
        if (!c.freeShown) {
            EXPECT_STREQ(text, "");
            // Typing a drive that can be queried shows its space; one that cannot keeps the figure.
            SetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, "Z:\\X");
            GetDlgItemTextA(dialog, IDC_DEST_FREE_KB, text, sizeof text);
            EXPECT_GT(ReadKilobytes(text), 0);
            EXPECT_EQ(FreeSpaceDrive, 'Z');
            // S: is not a drive here, so the last queried drive and its figure stay.
            SetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, "S:\\X");
            EXPECT_EQ(FreeSpaceDrive, 'Z');
        }
        // The window is destroyed before the template copy is unlocked and freed.
        DestroyWindow(dialog);
        GlobalUnlock(copy);
        GlobalFree(copy);
    }
    // Reset for the later tests, which share these globals.
    AdminNetworkInstall = NetworkNodeInstall = 0;
}

TEST_F(InstallDialogsTest, SpaceCheckWantsAFifthInReserve)
{
    // short_ is 1 when the space looks short. The cases fit a reserve of required / 5, rounded
    // down: 1000 needs 1200, so 1199 is short; 4 needs 4 + 0 = 4; 5 needs 5 + 1 = 6, so 5 is
    // short.
    struct Case {
        int64_t required, available;
        int short_;
    } cases[] = {
        {1000, 1200, 0}, {1000, 1199, 1}, {0, 0, 0}, {4, 4, 0}, {5, 5, 1},
        {INT32_MAX, (int64_t)INT32_MAX * 2, 0},  // free space beyond 32 bits
        {INT32_MAX, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpaceLooksShort(c.required, c.available), c.short_) << c.required << " " << c.available;

    // ReadKilobytes takes a text's leading digits as a 64-bit count. A trailing unit is ignored,
    // an empty text gives 0, and a value too large for 64 bits stops at INT64_MAX.
    EXPECT_EQ(ReadKilobytes("81234567890"), 81234567890LL);
    EXPECT_EQ(ReadKilobytes("12 Ko"), 12);
    EXPECT_EQ(ReadKilobytes(""), 0);
    EXPECT_EQ(ReadKilobytes("99999999999999999999999"), INT64_MAX);
}

TEST_F(InstallDialogsTest, DestinationMustBeADirectoryOnADrive)
{
    // usable is 1 for a drive letter, colon and backslash followed by a directory path. Refused:
    // characters Windows forbids in names, a second colon, a device name as any component (even
    // with an extension or trailing blank), a component ending in a dot, an empty component, UNC
    // and drive-relative paths, a drive that is not a letter, and control characters. CONSOLE and
    // COM0 are not device names.
    struct Case {
        const char* path;
        int usable;
    } cases[] = {
        {"C:\\QUORREAD", 1},
        {"C:\\ORVEX\\QUORREAD\\", 1},
        {"d:\\Program Files\\Quorvin", 1},
        {"C:\\", 1},
        {"C:\\QUOR*READ", 0},
        {"C:\\QUOR?", 0},
        {"C:\\A|B", 0},
        {"C:\\A\"B", 0},
        {"C:\\A<B>", 0},
        {"C:\\QUOR:stream", 0},
        {"C:\\ORVEX\\NUL", 0},
        {"C:\\con.txt\\X", 0},
        {"C:\\LPT1", 0},
        {"C:\\COM9 ", 0},
        {"C:\\CONSOLE", 1},
        {"C:\\COM0", 1},
        {"C:\\A.\\B", 0},
        {"C:\\A\\\\B", 0},
        {"\\\\server\\share\\X", 0},
        {"C:QUOR", 0},
        {"1:\\X", 0},
        {"C:\\TAB\tX", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUsableDestination(c.path), c.usable) << c.path;

    // DESTINATION_MAX_LENGTH counts the whole path, drive and backslash included. "C:\" plus
    // DESTINATION_MAX_LENGTH - 3 letters passes, and one more letter fails.
    std::string longest = "C:\\" + std::string(DESTINATION_MAX_LENGTH - 3, 'A');
    EXPECT_EQ(IsUsableDestination(longest.c_str()), 1);
    EXPECT_EQ(IsUsableDestination((longest + "A").c_str()), 0);

    // The letter comes back upper case; text without a drive letter and colon gives 0.
    EXPECT_EQ(DestinationDriveLetter("d:\\X"), 'D');
    EXPECT_EQ(DestinationDriveLetter("\\X"), 0);
    EXPECT_EQ(DestinationDriveLetter("D"), 0);
}

TEST_F(InstallDialogsTest, RelativePathsAreCompletedFromTheDrivesCurrentDirectory)
{
    // With C:\windows current on drive C, both the drive-relative "C:QUOR" and the bare "QUOR"
    // complete to it, and an absolute path is left as it is.
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\windows"));
    char path[260] = "C:QUOR";
    MakeAbsolutePath(path);
    EXPECT_STRCASEEQ(path, "C:\\windows\\QUOR");
    strcpy(path, "QUOR");
    MakeAbsolutePath(path);
    EXPECT_STRCASEEQ(path, "C:\\windows\\QUOR");
    strcpy(path, "D:\\X");
    MakeAbsolutePath(path);
    EXPECT_STREQ(path, "D:\\X");
    // Set back to the drive's root for the tests that follow.
    SetCurrentDirectoryA("C:\\");
}

TEST_F(InstallDialogsTest, FreeSpaceOfExistingDrivesOnly)
{
    int64_t kilobytes = -1;
    // The result is 1 when the drive answers, with its free space stored through the pointer. The
    // letter's case does not matter, and a character that is not a drive letter gives 0.
    EXPECT_EQ(DriveFreeKilobytes('C', &kilobytes), 1);
    EXPECT_GT(kilobytes, 0);
    EXPECT_EQ(DriveFreeKilobytes('c', &kilobytes), 1);
    EXPECT_EQ(DriveFreeKilobytes('R', &kilobytes), 0);  // no such drive in the prefix
    EXPECT_EQ(DriveFreeKilobytes('1', &kilobytes), 0);
}

// The directory search also matches generated short aliases; a deletion removes only the
// files whose own names the pattern names.
TEST_F(InstallDialogsTest, DeletionRemovesOnlyTheNamedFiles)
{
    std::string directory = root_ + "\\DEL";
    CreateDirectoryA(directory.c_str(), nullptr);
    for (const char* name : {"quorx.tmp", "quorview.tmpl", "x.bak", "x.bak2", "README"})
        WriteAll(directory + "\\" + name, name);
    auto present = [&](const char* name) {
        return GetFileAttributesA((directory + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    // The patterns use an upper-cased directory while the files are named in lower case, so the
    // directory and the names must both match without regard to case.
    std::string upper = directory;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);

    // The result is 1 when at least one file was deleted and 0 when none was; it is not a count,
    // since *.* below removes three files and still gives 1.
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\QUOR*.TMP").c_str()), 1);
    EXPECT_FALSE(present("quorx.tmp"));
    // The generated short alias of quorview.tmpl ends in .TMP, so the directory search lists it
    // for QUOR*.TMP. Its own name does not match, so it stays. x.bak2 survives *.BAK the same way.
    EXPECT_TRUE(present("quorview.tmpl"));
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\*.BAK").c_str()), 1);
    EXPECT_FALSE(present("x.bak"));
    EXPECT_TRUE(present("x.bak2"));
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\QUOR*.TMP").c_str()), 0);  // only the alias matches
    EXPECT_TRUE(present("quorview.tmpl"));
    EXPECT_EQ(DeleteMatchingFiles((upper + "\\*.*").c_str()), 1);
    for (const char* name : {"quorview.tmpl", "x.bak2", "README"})
        EXPECT_FALSE(present(name)) << name;
}

TEST_F(InstallDialogsTest, StampFillsFieldsPaddedWithBlanks)
{
    std::string content = "head" + kName + "mid" + kOrganisation + "tail";
    int fields = 0;
    // An organisation of one blank comes out as 40 blanks, the same bytes as Padded("").
    std::string out = Stamped(content, "Marie Dupont!", " ", &fields);
    EXPECT_EQ(fields, 2);
    EXPECT_EQ(out, "head(" + Padded("Marie Dupont!") + "mid(" + Padded("") + "tail");

    // Texts are cut to the dialog's 28 characters; nothing spills past a field.
    out = Stamped(content, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "x");
    EXPECT_EQ(out, "head(" + Padded("ABCDEFGHIJKLMNOPQRSTUVWXYZ01") + "mid(" + Padded("x") + "tail");
    // Stamping rewrites bytes in place, so the file never changes size.
    EXPECT_EQ(out.size(), content.size());
}

TEST_F(InstallDialogsTest, StampNameOnceOrganisationEverywhere)
{
    // fields is the count of fields stamped. Only the first name field in a file is stamped, and
    // every organisation field is. The case without parentheses shows that a bare marker is not
    // stamped, although an organisation marker right behind a stamped name field is. A field that
    // the end of the file cuts short is not stamped, but one that ends exactly at the end of the
    // file is.
    struct Case {
        const char* what;
        std::string content, expected;
        int fields;
    } cases[] = {
        {"name twice, organisation twice", kName + "." + kName + "." + kOrganisation + "." + kOrganisation,
         "(" + Padded("N") + "." + kName + ".(" + Padded("O") + ".(" + Padded("O"), 3},
        {"organisation right behind the name field", "x" + kName + ORGANISATION_MARKER + "y",
         "x(" + Padded("N") + Padded("O") + "y", 2},
        {"organisation behind an unstamped second name field", kName + kName + ORGANISATION_MARKER,
         "(" + Padded("N") + kName + ORGANISATION_MARKER, 1},
        {"no parenthesis, no field", std::string(NAME_MARKER) + ORGANISATION_MARKER,
         std::string(NAME_MARKER) + ORGANISATION_MARKER, 0},
        {"field ends the file", "abc" + kOrganisation, "abc(" + Padded("O"), 1},
        {"field cut by the end of the file", "abc" + kOrganisation.substr(0, 40),
         "abc" + kOrganisation.substr(0, 40), 0},
        {"no marker", "plain program file bytes", "plain program file bytes", 0},
        {"empty file", "", "", 0},
    };
    for (const Case& c : cases) {
        int fields = -1;
        EXPECT_EQ(Stamped(c.content, "N", "O", &fields), c.expected) << c.what;
        EXPECT_EQ(fields, c.fields) << c.what;
    }
}

TEST_F(InstallDialogsTest, StampFindsFieldsAcrossChunkBoundaries)
{
    // A name field starting 20 bytes before the end of the first 16384-byte chunk, an
    // organisation field whose parenthesis is the second chunk's last byte (chunks start
    // at 0, 16344 and 32688), and one inside the third chunk.
    std::string content(40000, 'z');
    // The parenthesis is at 16364, and the marker runs to 16404, past the first chunk's last byte
    // at 16383. The second chunk starts 40 bytes early, at 16344, and holds the whole field.
    content.replace(16364, 41, kName);
    // The parenthesis is at 32727, the last byte of the second chunk (16344 + 16384 - 1). The
    // third chunk starts at 32688 and holds the whole field.
    content.replace(32727, 41, kOrganisation);
    // The third chunk spans 32688 to 39999, 7312 bytes, less than a full chunk.
    content.replace(39000, 41, kOrganisation);
    ASSERT_EQ(content.size(), 40000u);

    std::string expected = content;
    expected.replace(16365, 40, Padded("Name"));
    expected.replace(32728, 40, Padded("Org"));
    expected.replace(39001, 40, Padded("Org"));
    int fields = 0, chunks = 0;
    std::string out = Stamped(content, "Name", "Org", &fields, &chunks);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(fields, 3);
    EXPECT_EQ(chunks, 3);  // the third is short, so the scan ends there

    // A name field whose parenthesis lies 41 to 80 bytes before the end of the first chunk,
    // with an organisation marker right behind it that the chunk cannot hold whole.
    for (size_t before : {41, 60, 80}) {
        // The parenthesis sits at STAMP_CHUNK_SIZE - before, so the 41-byte name field ends inside
        // the first chunk for each value. The organisation marker behind it reaches into the next
        // chunk: only its last byte at 80, all of it at 41.
        std::string filler(STAMP_CHUNK_SIZE - before, 'z');
        std::string field = kName + ORGANISATION_MARKER + "zzzz";
        expected = filler + "(" + Padded("Name") + Padded("Org") + "zzzz";
        // Repeating the filler behind the field makes the file longer than one chunk, so a second
        // chunk is read.
        EXPECT_EQ(Stamped(filler + field + filler, "Name", "Org", &fields), expected + filler) << before;
        EXPECT_EQ(fields, 2) << before;
    }

    // A file of exactly one chunk ends with the 40-byte rest, which is not scanned again.
    Stamped(std::string(16384, 'z'), "N", "O", &fields, &chunks);
    EXPECT_EQ(chunks, 1);
}

TEST_F(InstallDialogsTest, StampPersonalizationFindsTheInstalledFile)
{
    CreateDirectoryA((root_ + "\\SUB").c_str(), nullptr);
    // "MZ" followed by one name field and one organisation field, each 41 bytes with its
    // parenthesis.
    std::string content = "MZ" + kName + kOrganisation;
    WriteAll(root_ + "\\QUORREAD.EXE", content);
    WriteAll(root_ + "\\SUB\\QUORSRCH.DLL", content);

    PersonalizationFields record = {};
    strcpy(record.UserName, "Marie Dupont");
    strcpy(record.Organisation, " ");
    // The test expects "." and ".\SUB" to reach the files under root_, where SetUp points
    // DestinationDirectory. The result 2 means one name field and one organisation field were
    // stamped.
    EXPECT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 2);
    EXPECT_EQ(ReadAll(root_ + "\\QUORREAD.EXE"), "MZ(" + Padded("Marie Dupont") + "(" + Padded(""));
    EXPECT_EQ(StampPersonalization(".\\SUB", "QUORSRCH.DLL", &record), 2);
    EXPECT_EQ(ReadAll(root_ + "\\SUB\\QUORSRCH.DLL"), "MZ(" + Padded("Marie Dupont") + "(" + Padded(""));

    // A record whose texts fill every byte still gives 28 characters per field.
    memset(record.UserName, 'N', sizeof record.UserName);
    memset(record.Organisation, 'O', sizeof record.Organisation);
    WriteAll(root_ + "\\QUORREAD.EXE", content);
    EXPECT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 2);
    EXPECT_EQ(ReadAll(root_ + "\\QUORREAD.EXE"),
              "MZ(" + Padded(std::string(28, 'N')) + "(" + Padded(std::string(28, 'O')));

    // No file, or no work area: nothing happens.
    EXPECT_EQ(StampPersonalization(".", "MISSING.EXE", &record), 0);
    WriteAll(root_ + "\\QUORREAD.EXE", content);
    // Without the work area nothing is stamped and the file keeps its bytes; the pointer is set to
    // null so TearDown's free does nothing.
    free(DecompressWorkArea);
    DecompressWorkArea = nullptr;
    EXPECT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 0);
    EXPECT_EQ(ReadAll(root_ + "\\QUORREAD.EXE"), content);
}

TEST_F(InstallDialogsTest, ViewerProgramCarriesOneFieldOfEachKind)
{
    const char* viewer = getenv("QUORVIN_VIEWER");
    ASSERT_NE(viewer, nullptr) << "QUORVIN_VIEWER names the viewer stand-in";
    std::string program = ReadAll(viewer);
    // More than 1000 bytes keeps an empty or wrong file from passing the marker counts below.
    ASSERT_GT(program.size(), 1000u) << viewer;
    // Exactly one field of each kind is expected, since only the first name field in a file is
    // stamped.
    EXPECT_EQ(Count(program, kName), 1u);
    EXPECT_EQ(Count(program, kOrganisation), 1u);

    ASSERT_TRUE(CopyFileA(viewer, (root_ + "\\QUOREXCH.EXE").c_str(), FALSE));
    PersonalizationFields record = {"Jean Martin", "Orvex France"};
    EXPECT_EQ(StampPersonalization(".", "QUOREXCH.EXE", &record), 2);
    std::string stamped = ReadAll(root_ + "\\QUOREXCH.EXE");
    EXPECT_EQ(stamped.size(), program.size());
    // After stamping, the bare marker, without its parenthesis, must appear nowhere.
    EXPECT_EQ(Count(stamped, NAME_MARKER), 0u);
    EXPECT_EQ(Count(stamped, "(" + Padded("Jean Martin")), 1u);
    EXPECT_EQ(Count(stamped, "(" + Padded("Orvex France")), 1u);
}

// The stamped viewer runs, shows the stamped texts and answers setup's broadcast.
TEST_F(InstallDialogsTest, StampedViewerShowsTheFieldsAndAnswersTheBroadcast)
{
    const char* viewer = getenv("QUORVIN_VIEWER");
    ASSERT_NE(viewer, nullptr);
    std::string program = root_ + "\\QUORREAD.EXE";
    ASSERT_TRUE(CopyFileA(viewer, program.c_str(), FALSE));
    // The organisation of one blank is stamped as 40 blanks, which the program shows as an empty
    // text (control 102 below).
    PersonalizationFields record = {"Jean Martin", " "};
    ASSERT_EQ(StampPersonalization(".", "QUORREAD.EXE", &record), 2);

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process));
    HWND window = nullptr;
    // Polls for the program's window every 50 ms, at most 200 times, about ten seconds.
    for (int i = 0; i < 200 && !window; i++, Sleep(50))
        window = FindWindowA("QuorvinClass", nullptr);
    ASSERT_NE(window, nullptr);
    char text[64] = "";
    GetDlgItemTextA(window, 101, text, sizeof text);
    EXPECT_STREQ(text, "Jean Martin");
    GetDlgItemTextA(window, 102, text, sizeof text);
    EXPECT_STREQ(text, "");

    // Static because the window procedure below is a lambda without captures, the only kind that
    // converts to a WNDPROC function pointer.
    static UINT response;
    static int answers;
    response = RegisterWindowMessageA("OrvexQuorvinResponseHello");
    answers = 0;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == response)
            answers++;
        return DefWindowProcA(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "InstallDialogsTestListener";
    RegisterClassA(&wc);
    HWND listener = CreateWindowA(wc.lpszClassName, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(listener, nullptr);
    DWORD_PTR result;
    // wParam carries the listener's handle for the answer. While SendMessageTimeoutA waits, this
    // thread still handles messages sent to its own windows, so an answer sent to the listener is
    // counted before the call returns. SMTO_ABORTIFHUNG skips hung windows, and the timeout bounds
    // the wait.
    SendMessageTimeoutA(HWND_BROADCAST, RegisterWindowMessageA("OrvexQuorvinQueryHello"), (WPARAM)listener, 0,
                        SMTO_ABORTIFHUNG, 5000, &result);
    // The listener also receives the broadcast query, but only the response message is counted, so
    // 1 means one answer from the program.
    EXPECT_EQ(answers, 1);

    DestroyWindow(listener);
    // WM_CLOSE lets the program end by itself; its process handle must signal within 10 seconds.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace
