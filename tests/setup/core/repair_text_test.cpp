// The repair's items in the library's words: what is put back names the item as the record
// does, what is kept shows the value it has now where a value changed.
#include "setup/core/repair_text.h"

#include <gtest/gtest.h>

#include "langlib/strings.h"

namespace {

RepairItem Item(RecordItemKind kind, VerifyState state, bool putBack, const char* path,
                const char* section = "", const char* key = "", const char* value = "",
                const char* found = "")
{
    RepairItem item;
    item.finding.kind = kind;
    item.finding.state = state;
    item.finding.path = path;
    item.finding.section = section;
    item.finding.key = key;
    item.finding.value = value;
    item.finding.found = found;
    item.putBack = putBack;
    return item;
}

TEST(RepairText, PutBackAndKeptItems)
{
    struct Case {
        RepairItem item;
        unsigned number;
        std::vector<std::string> parts;
    } cases[] = {
        {Item(ITEM_FILE, VERIFY_MISSING, true, "C:\\Q\\A.HLP"), IDS_REPAIR_FILE, {"C:\\Q\\A.HLP"}},
        {Item(ITEM_FOLDER, VERIFY_MISSING, true, "C:\\Q\\DATA"),
         IDS_REPAIR_FOLDER,
         {"C:\\Q\\DATA"}},
        {Item(ITEM_INI, VERIFY_MISSING, true, "C:\\W\\Q.INI", "Viewer", "PageUnits"),
         IDS_REPAIR_INI,
         {"C:\\W\\Q.INI", "Viewer", "PageUnits"}},
        {Item(ITEM_LINE, VERIFY_MISSING, true, "C:\\W\\T.INI", "Fonts", "MUL-A", "a.pfb"),
         IDS_REPAIR_LINE,
         {"C:\\W\\T.INI", "Fonts", "MUL-A", "a.pfb"}},
        // A key's default value has no name: "@", as the undo names it.
        {Item(ITEM_REGISTRY, VERIFY_MISSING, true, "HKEY_CLASSES_ROOT\\.pdf"),
         IDS_REPAIR_REGISTRY,
         {"HKEY_CLASSES_ROOT\\.pdf", "", "@"}},
        {Item(ITEM_GROUP, VERIFY_MISSING, true, "Quorvin"), IDS_REPAIR_GROUP, {"Quorvin"}},
        {Item(ITEM_ITEM, VERIFY_MISSING, true, "Quorvin", "", "Reader"),
         IDS_REPAIR_ITEM,
         {"Quorvin", "", "Reader"}},
        // Kept: a changed value shows what it is now; anything else is named as a path.
        {Item(ITEM_INI, VERIFY_CHANGED, false, "C:\\W\\Q.INI", "Viewer", "PageUnits", "", "5"),
         IDS_REPAIR_KEEP_SETTING,
         {"C:\\W\\Q.INI", "Viewer", "PageUnits", "5"}},
        {Item(ITEM_REGISTRY, VERIFY_CHANGED, false, "HKEY_CLASSES_ROOT\\.pdf", "", "", "", "Other"),
         IDS_REPAIR_KEEP_REGISTRY,
         {"HKEY_CLASSES_ROOT\\.pdf", "", "@", "Other"}},
        {Item(ITEM_ITEM, VERIFY_CHANGED, false, "Quorvin", "", "Reader"),
         IDS_REPAIR_KEEP_ICON,
         {"Quorvin", "", "Reader"}},
        {Item(ITEM_FILE, VERIFY_CHANGED, false, "C:\\W\\S\\T.DLL", "", "", "", "size 3"),
         IDS_REPAIR_KEEP_PATH,
         {"C:\\W\\S\\T.DLL"}},
        {Item(ITEM_INI, VERIFY_MISSING, false, "C:\\W\\Q.INI", "Viewer", "Old"),
         IDS_REPAIR_KEEP_PATH,
         {"C:\\W\\Q.INI [Viewer] Old"}},
        {Item(ITEM_LINE, VERIFY_MISSING, false, "C:\\W\\T.INI", "Fonts", "MUL-A", "a.pfb"),
         IDS_REPAIR_KEEP_PATH,
         {"C:\\W\\T.INI [Fonts] MUL-A=a.pfb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.finding.path + " " + c.item.finding.key);
        const UndoText t = RepairItemWords(c.item);
        EXPECT_EQ(t.number, c.number);
        EXPECT_EQ(t.parts, c.parts);
    }
}

}  // namespace
