// A registry value's data as the installation record keeps it (RecordState::type): a string
// by its text with no type; any other value by the type word that registry files (Wine's,
// and registration files) write before its data, with the data's text after that word's
// colon: "dword" and eight hexadecimal digits, "hex" (binary) or "hex(N)" (type N) and its
// bytes as "01,ff,...", "str(N)" and a string's text (an expandable string is "str(2)").
// The undo gives a value back with its type; a text never reaches a registry file or the
// registry unless it has this form.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t REGISTRY_TYPE_STRING = 1;  // the registry's own numbers of the types
constexpr uint32_t REGISTRY_TYPE_EXPANDABLE = 2;
constexpr uint32_t REGISTRY_TYPE_BINARY = 3;
constexpr uint32_t REGISTRY_TYPE_DWORD = 4;

// Whether the type word and the value's text have the form above ("" with any text).
bool RegistryDataWellFormed(const std::string& type, const std::string& value);

// A value read from the registry (its type number and bytes) as its type word and text.
void RegistryDataFromBytes(uint32_t registryType, const std::string& bytes, std::string* type,
                           std::string* value);

// The registry's type number and bytes for a type word and text; false when they are not
// well formed. A string's bytes end with their NUL.
bool RegistryDataToBytes(const std::string& type, const std::string& value,
                         uint32_t* registryType, std::string* bytes);
