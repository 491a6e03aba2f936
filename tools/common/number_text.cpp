/*
 * Formats counts with thousands separators, and DOS stamps as listing or ISO text.
 */
#include "tools/common/number_text.h"

#include "setup/core/formats/dos_time.h"

std::string Thousands(uint64_t n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A comma goes before each digit that has a multiple of three digits after it: in
        // "1234567", before the 2 (six after) and the 5 (three after).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string Counted(uint64_t n, const char* one, const char* many)
{
    return Thousands(n) + " " + (n == 1 ? one : many);
}

std::string ListedStamp(uint16_t date, uint16_t time)
{
    constexpr size_t TO_THE_MINUTE = 16;  // "1995-03-14 10:20"
    char text[DOS_STAMP_TEXT];
    DosStampText(date, time, ' ', text);
    return std::string(text, TO_THE_MINUTE);
}

std::string IsoStamp(uint16_t date, uint16_t time)
{
    char text[DOS_STAMP_TEXT];
    DosStampText(date, time, 'T', text);
    return text;
}
