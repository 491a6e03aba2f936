// The INI text editor on real files: classification of lines, the file-level add, delete
// and repeatable-line operations, and the limits of the text block.
#include "setup/core/formats/ini_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so the template must be a writable array
        // rather than a pointer to a literal.
        char tmpl[] = "/tmp/sysint-ini.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/TEST.INI";
    }
    void TearDown() override
    {
        // Only TEST.INI and the directory are removed, so a test that leaves any other file behind
        // must delete it itself, or rmdir fails on the non-empty directory.
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    // Write truncates the file and writes in binary mode, so CR LF pairs and lone CR or LF bytes
    // reach the file exactly as given in each case's text.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Read returns the whole file byte for byte, so expected texts are compared with their line
    // breaks included.
    std::string Read()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir, path;
};

// One line of text, the classification bits expected from classifying offset 0, and the section,
// key and value the IniText is expected to hold afterwards.
struct LineCase {
    const char* text;
    int cls;
    const char* section;
    const char* key;
    const char* value;
};

TEST_F(IniFileTest, ClassifiesLines)
{
    // Blanks inside the key and the value are kept ("key " and " value "), while leading blanks,
    // tabs and the high bytes before a key are not. "[abc=1" has no closing bracket and so counts
    // as a key. A lone LF does not end a line, so "a=1\nb=2" is one line whose value holds the LF.
    const LineCase cases[] = {
        {"[Fonts]\r\n", INI_LINE_SECTION, "Fonts", "", "Fonts"},
        {"  [My Sec] trailing\r\n", INI_LINE_SECTION, "My Sec", "", "My Sec"},
        {"key=value\r\n", INI_LINE_KEY | INI_LINE_VALUE, "", "key", "value"},
        {"\tkey = value \r\n", INI_LINE_KEY | INI_LINE_VALUE, "", "key ", " value "},
        {"empty=\r\n", INI_LINE_KEY | INI_LINE_VALUE, "", "empty", ""},
        {"; a=comment\r\n", INI_LINE_COMMENT, "", "", ""},
        {" \t \r\n", INI_LINE_BLANK, "", "", ""},
        {"\xA0\xE9key=1\r\n", INI_LINE_KEY | INI_LINE_VALUE, "", "key", "1"},
        {"[abc=1\r\n", INI_LINE_KEY | INI_LINE_VALUE, "", "[abc", "1"},
        {"[abc\r\n", 0, "", "", ""},
        {"just text\r\n", 0, "", "", ""},
        {"a=1\nb=2\r\n", INI_LINE_KEY | INI_LINE_VALUE, "", "a", "1\nb=2"},
        {"last=no break", INI_LINE_KEY | INI_LINE_VALUE, "", "last", "no break"},
    };
    // Every case rewrites the file and loads it afresh, so no state carries from one case to the
    // next.
    for (const LineCase& c : cases) {
        Write(c.text);
        IniText* t = IniTextLoad(path.c_str());
        ASSERT_NE(t, nullptr);
        // Classifying fills section, key, value and line in the IniText as a side effect, and the
        // checks that follow read them.
        EXPECT_EQ(IniTextClassifyLine(t, 0), c.cls) << c.text;
        EXPECT_STREQ(t->section, c.section) << c.text;
        EXPECT_STREQ(t->key, c.key) << c.text;
        EXPECT_STREQ(t->value, c.value) << c.text;
        std::string line = t->line;
        // The buffered line is expected to end in CR LF in every case, even for "last=no break",
        // whose file text has none.
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        // The offset equal to length is one past the last byte and must classify as the end.
        EXPECT_EQ(IniTextClassifyLine(t, t->length), INI_LINE_END);
        IniTextRelease(t);
    }
}

TEST_F(IniFileTest, LongLineIsCutInTheBufferButStepsOverWhole)
{
    // The key line starts at offset 5, right after "[S]\r\n", and holds 5 + 400 characters before
    // its CR LF.
    std::string longValue(400, 'x');
    Write("[S]\r\nlong=" + longValue + "\r\nafter=1\r\n");
    IniText* t = IniTextLoad(path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(IniTextClassifyLine(t, 5), INI_LINE_KEY | INI_LINE_VALUE);
    // The buffered copy is cut to INI_LINE_MAX characters, plus the CR LF the buffer always ends
    // with.
    EXPECT_EQ(strlen(t->line), INI_LINE_MAX + 2);
    unsigned at = 0;
    ASSERT_TRUE(IniTextFindKey(t, "S", "after", nullptr, &at));
    // 5 bytes of "[S]\r\n", 5 of "long=", the 400-byte value and 2 of CR LF give 412, so the
    // search steps over the whole long line and not just its cut copy.
    EXPECT_EQ(at, 5u + 5 + 400 + 2);
    IniTextRelease(t);
}

TEST_F(IniFileTest, EmptyFileLoadsAndEverySearchFails)
{
    Write("");
    IniText* t = IniTextLoad(path.c_str());
    ASSERT_NE(t, nullptr);
    // The 7 is preset so the next check shows that a failed section search writes 0 and does not
    // leave the old value in place.
    unsigned at = 7;
    EXPECT_EQ(IniTextFindSection(t, "A", &at), 0);
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(IniTextFindKey(t, nullptr, "k", nullptr, &at), 0);
    EXPECT_EQ(IniTextClassifyLine(t, 0), INI_LINE_END);
    IniTextRelease(t);
}

TEST_F(IniFileTest, RefusesMissingAndOversizedFiles)
{
    // A missing file loads as null. INI_TEXT_MAX + 1 bytes are refused, and exactly INI_TEXT_MAX
    // bytes load, with length equal to that limit.
    EXPECT_EQ(IniTextLoad((dir + "/MISSING.INI").c_str()), nullptr);
    Write(std::string(INI_TEXT_MAX + 1, 'a'));
    EXPECT_EQ(IniTextLoad(path.c_str()), nullptr);
    Write(std::string(INI_TEXT_MAX, 'a'));
    IniText* t = IniTextLoad(path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->length, INI_TEXT_MAX);
    IniTextRelease(t);
    // Adding to a missing file fails even with INI_ADD_SECTION, so the add never creates the file.
    EXPECT_EQ(IniAddEntry((dir + "/MISSING.INI").c_str(), "A", "k", "v", INI_ADD_SECTION), 0);
}

// Besides the arguments and the expected return value, each case holds the expected file text; a
// null after means the file must stay byte-identical to before.
struct AddCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    unsigned flags;
    int result;
    const char* after;  // nullptr: unchanged
};

TEST_F(IniFileTest, AddEntry)
{
    // A new key goes first in its section, directly under the header. Section names match
    // case-sensitively. A created section is appended as text that starts with two CR LF pairs:
    // after "a=1\r\n" that gives two blank lines, and after "x=1" with no break it ends that line
    // and gives one blank line. Without INI_ADD_DUPLICATE an existing key is refused. A trailing
    // lone CR is completed to CR LF, while a lone LF is kept and CR LF is added after it.
    const AddCase cases[] = {
        {"new first line of its section", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "B", "k", "v", 0, 1,
         "[A]\r\nx=1\r\n[B]\r\nk=v\r\ny=2\r\n"},
        {"section in other case is another section", "[Fonts]\r\na=1\r\n", "fonts", "k", "v", 0, 0,
         nullptr},
        {"created section goes last after a blank line", "[Fonts]\r\na=1\r\n", "fonts", "k", "v",
         INI_ADD_SECTION, 1, "[Fonts]\r\na=1\r\n\r\n\r\n[fonts]\r\nk=v\r\n"},
        {"existing key without duplicate", "[A]\r\nk=old\r\n", "A", "k", "new", 0, 0, nullptr},
        {"existing key with duplicate", "[A]\r\nk=old\r\n", "A", "k", "new", INI_ADD_DUPLICATE, 1,
         "[A]\r\nk=new\r\nk=old\r\n"},
        {"empty value", "[A]\r\n", "A", "k", "", 0, 1, "[A]\r\nk=\r\n"},
        {"key with a blank is another key", "[A]\r\nk =1\r\n", "A", "k", "2", 0, 1,
         "[A]\r\nk=2\r\nk =1\r\n"},
        {"header without line break at the end", "x=1\r\n[A]", "A", "k", "v", 0, 1,
         "x=1\r\n[A]\r\nk=v\r\n"},
        {"header ended by a lone CR at the end", "x=1\r\n[A]\r", "A", "k", "v", 0, 1,
         "x=1\r\n[A]\r\nk=v\r\n"},
        {"header ended by a lone LF at the end", "x=1\r\n[A]\n", "A", "k", "v", 0, 1,
         "x=1\r\n[A]\n\r\nk=v\r\n"},
        {"last line without line break", "[A]\r\nx=1", "A", "k", "v", 0, 1, "[A]\r\nk=v\r\nx=1"},
        {"new section after a last line without break", "x=1", "A", "k", "v", INI_ADD_SECTION, 1,
         "x=1\r\n\r\n[A]\r\nk=v\r\n"},
        {"bracketed name can never be found", "x=1\r\n", "[B]", "k", "v", INI_ADD_SECTION, 0,
         nullptr},
        {"empty section refused", "[A]\r\n", "", "k", "v", INI_ADD_SECTION, 0, nullptr},
        {"empty key refused", "[A]\r\n", "A", "", "v", 0, 0, nullptr},
    };
    for (const AddCase& c : cases) {
        Write(c.before);
        EXPECT_EQ(IniAddEntry(path.c_str(), c.section, c.key, c.value, c.flags), c.result)
            << c.name;
        EXPECT_EQ(Read(), c.after ? c.after : c.before) << c.name;
    }
    Write("[A]\r\n");
    // A null value is refused, just like the empty section and the empty key above.
    EXPECT_EQ(IniAddEntry(path.c_str(), "A", "k", nullptr, 0), 0);
}

TEST_F(IniFileTest, AddRefusesWhatDoesNotFitTheBlock)
{
    // The file is 5 bytes of "[A]\r\n", 1 of ";", the run of c characters and 2 of CR LF, which
    // totals INI_TEXT_MAX - 5. That leaves exactly 5 free bytes: "k=v\r\n" fits to the last byte,
    // while the 6 bytes of "kk=v\r\n" are refused and the file is left untouched.
    std::string filler = "[A]\r\n;" + std::string(INI_TEXT_MAX - 5 - 1 - 2 - 5, 'c') + "\r\n";
    ASSERT_EQ(filler.size(), INI_TEXT_MAX - 5u);
    Write(filler);
    EXPECT_EQ(IniAddEntry(path.c_str(), "A", "kk", "v", 0), 0);  // 6 bytes
    EXPECT_EQ(Read(), filler);
    EXPECT_EQ(IniAddEntry(path.c_str(), "A", "k", "v", 0), 1);  // 5 bytes: exactly full
    EXPECT_EQ(Read().size(), INI_TEXT_MAX);

    // A line of more than 255 characters with its CR LF is not written.
    Write("[A]\r\n");
    // "k=" plus 251 characters plus CR LF makes 255 bytes and is written, while 252 characters
    // make 256 and are refused.
    EXPECT_EQ(IniAddEntry(path.c_str(), "A", "k", std::string(251, 'v').c_str(), 0), 1);
    Write("[A]\r\n");
    EXPECT_EQ(IniAddEntry(path.c_str(), "A", "k", std::string(252, 'v').c_str(), 0), 0);
    EXPECT_EQ(Read(), "[A]\r\n");
}

// The key is always "k". A null value matches the first entry, and a null after means the file
// must be unchanged.
struct DeleteCase {
    const char* name;
    const char* section;
    const char* value;
    unsigned flags;
    int result;
    const char* after;
};

TEST_F(IniFileTest, DeleteEntries)
{
    // One k comes before any section, two sit in [A] and one in [B], so each flag's reach shows.
    // The k=top line goes only when the section is null, INI_DELETE_ANY_SECTION takes k=1 from
    // both [A] and [B], and INI_DELETE_ANY_VALUE deletes B's k=1 even though the value given is
    // "9".
    const char* before = "k=top\r\n[A]\r\nk=1\r\nk=2\r\n[B]\r\nk=1\r\n";
    const DeleteCase cases[] = {
        {"first in section", "A", nullptr, 0, 1, "k=top\r\n[A]\r\nk=2\r\n[B]\r\nk=1\r\n"},
        {"by value", "A", "2", 0, 1, "k=top\r\n[A]\r\nk=1\r\n[B]\r\nk=1\r\n"},
        {"all in section", "A", "", INI_DELETE_ALL, 1, "k=top\r\n[A]\r\n[B]\r\nk=1\r\n"},
        {"everywhere", nullptr, nullptr, INI_DELETE_ALL, 1, "[A]\r\n[B]\r\n"},
        {"any section, one value", "A", "1", INI_DELETE_ALL | INI_DELETE_ANY_SECTION, 1,
         "k=top\r\n[A]\r\nk=2\r\n[B]\r\n"},
        {"any value", "B", "9", INI_DELETE_ANY_VALUE, 1, "k=top\r\n[A]\r\nk=1\r\nk=2\r\n[B]\r\n"},
        {"no match", "B", "9", 0, 0, nullptr},
        {"missing section", "C", nullptr, 0, 0, nullptr},
        {"section in other case", "a", nullptr, 0, 0, nullptr},
    };
    for (const DeleteCase& c : cases) {
        Write(before);
        EXPECT_EQ(IniDeleteEntries(path.c_str(), c.section, "k", c.value, c.flags), c.result)
            << c.name;
        EXPECT_EQ(Read(), c.after ? c.after : before) << c.name;
    }
    // The last line without its break goes, and the line before keeps its own.
    Write("[A]\r\nx=1\r\nk=1");
    EXPECT_EQ(IniDeleteEntries(path.c_str(), "A", "k", "", 0), 1);
    EXPECT_EQ(Read(), "[A]\r\nx=1\r\n");
    // An empty key deletes nothing and returns 0.
    EXPECT_EQ(IniDeleteEntries(path.c_str(), "A", "", "", 0), 0);
}

TEST_F(IniFileTest, MultiEntry)
{
    Write("[A]\r\nk=1\r\n");
    // A missing section is neither created nor written; the call returns 0.
    EXPECT_EQ(IniAddMultiEntry(path.c_str(), "B", "k", "1"), 0);
    EXPECT_EQ(Read(), "[A]\r\nk=1\r\n");

    Write("[A]\r\nx=0\r\nk=2\r\nk=1\r\nk=1\r\n[B]\r\nk=1\r\n");
    // One of the two k=1 lines is moved to the top of [A], while the other k=1, the k=2 and all of
    // [B] stay where they were.
    EXPECT_EQ(IniAddMultiEntry(path.c_str(), "A", "k", "1"), 1);
    EXPECT_EQ(Read(), "[A]\r\nk=1\r\nx=0\r\nk=2\r\nk=1\r\n[B]\r\nk=1\r\n");

    // With an empty value the key alone decides which line moves.
    Write("[A]\r\nx=0\r\nk=2\r\n");
    EXPECT_EQ(IniAddMultiEntry(path.c_str(), "A", "k", ""), 1);
    EXPECT_EQ(Read(), "[A]\r\nk=\r\nx=0\r\n");
}

// A stale temporary file and a user's file under a fixed name are planted before the save. The
// expectation that only TEST.INI and the user's file remain, the latter still reading "user",
// means the save removed the stale file and left no temporary file of its own.
TEST_F(IniFileTest, SaveLeavesNoTemporaryFileAndClearsAKilledRunsOne)
{
    // A temporary file of a run that was killed, and a user's file with the fixed name
    // that older builds wrote through.
    std::ofstream(dir + "/~QV1234.TMP") << "left";
    std::ofstream(dir + "/~QUORINI.TMP") << "user";
    Write("[A]\r\n");
    ASSERT_EQ(IniAddEntry(path.c_str(), "A", "k", "v", 0), 1);
    EXPECT_EQ(Read(), "[A]\r\nk=v\r\n");
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // Names that begin with a dot are skipped, to drop "." and "..".
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    // readdir returns names in no set order, so they are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"TEST.INI", "~QUORINI.TMP"}));
    std::ifstream user(dir + "/~QUORINI.TMP");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(user), {}), "user");
    // TearDown removes only TEST.INI and the directory, so the user's file is deleted here to let
    // rmdir succeed.
    unlink((dir + "/~QUORINI.TMP").c_str());
}

}  // namespace
