// The text of a registry file that Wine keeps (system.reg, user.reg): a key is a block from
// its header "[Software\\Classes\\.pdf] 1700000000" to the next header, its values lines
// "@=..." (the default value) or "\"name\"=...". Key names are written with "\\" for "\"
// and compared without regard to case. Texts here are in the Windows character set; the
// file's "\x" escapes stand for characters beyond ASCII.
#pragma once

#include <cstddef>
#include <string>

// Whether the key is there: its block, or keys below it (Wine writes no block for a key
// that holds no value but keys).
bool RegTextKeyThere(const std::string& text, const std::string& key);
// Whether the key has its block; the block's start and end (the next header) when asked.
bool RegTextFindKey(const std::string& text, const std::string& key, size_t* start,
                    size_t* end);
// A value of the key ("" names the default value); false when absent. A value that is not a
// string reads as its data's text after its type word, which goes to type when asked
// ("00000001" and "dword"; see setup/core/formats/registry_data.h); data that Wine wraps over lines
// ending in "\" is read whole.
bool RegTextValue(const std::string& text, const std::string& key, const std::string& name,
                  std::string* value, std::string* type = nullptr);
// Sets the value (of type, "" a string) or removes it, in a key that is there; false when
// the key is not. Values stay in the order Wine keeps them (by name, without regard to case).
bool RegTextSetValue(std::string* text, const std::string& key, const std::string& name,
                     const std::string& value, bool removes, const std::string& type = "");
enum KeyRemoval { KEY_ABSENT = 0, KEY_REMOVED, KEY_NOT_EMPTY };
// Removes the key when it holds no value and no key below it.
KeyRemoval RegTextRemoveKey(std::string* text, const std::string& key);

// The registration file of a plain folder tree (DIR/registry.reg), as setuppack install
// writes it for a person to import: "REGEDIT4", then a block a value, "[HKEY_...\key]" and
// "@=\"value\"" or "\"name\"=\"value\"" ("\"name\"=-" removes a value), blank lines between.
// A value that is not a string is written and read after its type word, as in Wine's files.
// A later entry of the same value wins, as an import of the file would have it. Texts are
// in the Windows character set, keys compared without regard to case.
std::string Reg4String(const std::string& text);  // quoted, with \\ and \" escaped
bool Reg4Value(const std::string& text, const std::string& key, const std::string& name,
               std::string* value, std::string* type = nullptr);
// Whether the key has a block, or a key below it has one.
bool Reg4KeyThere(const std::string& text, const std::string& key);
// Sets the value back: its last entry goes, and when the value it then has is not `value`,
// a block with `value` is added at the end. Removing takes out every entry of the value.
// Blocks of the key left without values go too.
void Reg4SetValue(std::string* text, const std::string& key, const std::string& name,
                  const std::string& value, bool removes, const std::string& type = "");
// Removes the key's blocks when they hold no value and no key has blocks below it.
KeyRemoval Reg4RemoveKey(std::string* text, const std::string& key);
// Whether the file holds any block.
bool Reg4HasEntries(const std::string& text);
