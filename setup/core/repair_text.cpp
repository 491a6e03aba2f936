// The repair's items in the language library's words; see repair_text.h.
#include "setup/core/repair_text.h"

#include "langlib/strings.h"

namespace {

// What is put back: the item, named as the record names it.
UndoText PutBackWords(const VerifyFinding& f)
{
    const std::string key = f.key.empty() && f.kind == ITEM_REGISTRY ? "@" : f.key;
    switch (f.kind) {
    case ITEM_FOLDER: return {IDS_REPAIR_FOLDER, {f.path}};
    case ITEM_INI: return {IDS_REPAIR_INI, {f.path, f.section, key}};
    case ITEM_LINE: return {IDS_REPAIR_LINE, {f.path, f.section, key, f.value}};
    case ITEM_REGISTRY: return {IDS_REPAIR_REGISTRY, {f.path, "", key}};
    case ITEM_GROUP: return {IDS_REPAIR_GROUP, {f.path}};
    case ITEM_ITEM: return {IDS_REPAIR_ITEM, {f.path, "", key}};
    default: return {IDS_REPAIR_FILE, {f.path}};
    }
}

// What is kept: the item, with the value it has now where it is a value that changed.
UndoText KeptWords(const VerifyFinding& f)
{
    const std::string key = f.key.empty() && f.kind == ITEM_REGISTRY ? "@" : f.key;
    const bool changed = f.state == VERIFY_CHANGED;
    if (f.kind == ITEM_INI && changed)
        return {IDS_REPAIR_KEEP_SETTING, {f.path, f.section, key, f.found}};
    if (f.kind == ITEM_REGISTRY && changed)
        return {IDS_REPAIR_KEEP_REGISTRY, {f.path, "", key, f.found}};
    if (f.kind == ITEM_ITEM)
        return {IDS_REPAIR_KEEP_ICON, {f.path, "", key}};
    std::string named = f.path;
    if (!f.section.empty())
        named += " [" + f.section + "]";
    if (!key.empty())
        named += " " + key + (f.kind == ITEM_LINE ? "=" + f.value : "");
    return {IDS_REPAIR_KEEP_PATH, {named}};
}

}  // namespace

UndoText RepairItemWords(const RepairItem& item)
{
    return item.putBack ? PutBackWords(item.finding) : KeptWords(item.finding);
}
