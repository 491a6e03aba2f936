// Numbers and DOS stamps as the tools print them.
#pragma once

#include <cstdint>
#include <string>

// 1234567 as "1,234,567".
std::string Thousands(uint64_t n);
// "1 member", "2 members".
std::string Counted(uint64_t n, const char* one, const char* many);
// A DOS stamp as a listing shows it, local time to the minute: "1995-03-14 10:20".
std::string ListedStamp(uint16_t date, uint16_t time);
// The same to the second as ISO 8601 local time without an offset: "1995-03-14T10:20:30".
std::string IsoStamp(uint16_t date, uint16_t time);
