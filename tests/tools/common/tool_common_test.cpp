// The helpers the host tools share: name display, numbers, member patterns.
#include <gtest/gtest.h>

#include <cerrno>

#include "tools/common/member_selection.h"
#include "tools/common/messages.h"
#include "tools/common/name_escape.h"
#include "tools/common/number_text.h"

// Each case pairs a raw name with its shown form. Printable ASCII and valid UTF-8 pass through
// unchanged. Control bytes, DEL, U+009B and bytes that are not valid UTF-8 become three-digit
// octal escapes: ESC is 0x1B, shown as \033, and the stray 0xFF is shown as \377. Newline, tab and
// CR get their named escapes, and a backslash is doubled.
TEST(ToolCommon, ShowNameEscapesWhatATerminalWouldAct)
{
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"docs/a.txt", "docs/a.txt"},
        {"Program Files/caf\xC3\xA9.txt", "Program Files/caf\xC3\xA9.txt"},  // UTF-8 kept
        {"a\x1B[2Jb", "a\\033[2Jb"},
        {"line\nend\t\r", "line\\nend\\t\\r"},
        {"back\\slash", "back\\\\slash"},
        {"del\x7F", "del\\177"},
        {"c1\xC2\x9B", "c1\\302\\233"},    // U+009B, a terminal's CSI
        {"bad\xFF\xC3", "bad\\377\\303"},  // not UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowName(c.name), c.shown) << c.shown;
    // A Windows path keeps its separators single; the rest is escaped alike.
    EXPECT_EQ(ShowWindowsName("C:\\APP\\BIG.DAT"), "C:\\APP\\BIG.DAT");
    EXPECT_EQ(ShowWindowsName("C:\\A\x1B[2J"), "C:\\A\\033[2J");
}

TEST(ToolCommon, ThousandsAndSummaries)
{
    // Digits are grouped in threes from the right, so 999 stays bare and 1000 gains its first
    // comma.
    EXPECT_EQ(Thousands(0), "0");
    EXPECT_EQ(Thousands(999), "999");
    EXPECT_EQ(Thousands(1000), "1,000");
    EXPECT_EQ(Thousands(1234567), "1,234,567");
    EXPECT_EQ(ExtractedLine(28, 28, "out", 1234567),
              "Extracted 28 of 28 members to out (1,234,567 bytes)");
    EXPECT_EQ(TestedLine(28, 0), "Tested 28 members: all good");
    EXPECT_EQ(TestedLine(28, 2), "Tested 28 members: 2 failed");
    EXPECT_EQ(ListedLine(28, 1234567), "Listed 28 members (1,234,567 bytes)");
    // A count of exactly 1 takes the singular "member"; every other count, 0 included, takes
    // "members".
    EXPECT_EQ(ExtractedLine(1, 1, "out", 5), "Extracted 1 of 1 member to out (5 bytes)");
    EXPECT_EQ(ExtractedLine(1508, 1508, "out", 5), "Extracted 1,508 of 1,508 members to out (5 bytes)");
    EXPECT_EQ(TestedLine(1508, 1200), "Tested 1,508 members: 1,200 failed");
    EXPECT_EQ(TestedLine(1, 0), "Tested 1 member: all good");
    EXPECT_EQ(ListedLine(1, 5), "Listed 1 member (5 bytes)");
    // Cause turns errno values, and the tool's own codes beside them, into lowercase text.
    EXPECT_EQ(Cause(ENOSPC), "no space left on device");
    EXPECT_EQ(Cause(TOOL_ERROR_NOT_REGULAR), "not a regular file");
}

TEST(ToolCommon, MemberPatternsSelectStoredNames)  // the matcher itself: port/wildcard
{
    MemberSelection s =
        SelectionFrom({"/DOCS/*.txt", "nothing", "\xD0\x96"});  // Cyrillic: no such name
    EXPECT_TRUE(Selects(&s, {"\\docs\\a.txt"}));
    EXPECT_FALSE(Selects(&s, {"other\\a.txt"}));
    EXPECT_TRUE(Selects(&s, {"\\DOCS\\SUB\\\xC9T\xC9.TXT"}));  // '*' crosses folders, case folds
    // `used` holds one flag per pattern, set once that pattern has matched a name; here only the
    // first pattern ever matched.
    EXPECT_EQ(s.used, (std::vector<bool>{true, false, false}));
    // An empty pattern list selects every name.
    MemberSelection all = SelectionFrom({});
    EXPECT_TRUE(Selects(&all, {"anything"}));
}
