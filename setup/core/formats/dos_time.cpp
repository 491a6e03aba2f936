/*
 * Converts DOS packed date and time stamps to seconds since the epoch under a TZ-style rule, and
 * turns stamps into text and back. ParseTz reduces the TZ text to a westward offset and a daylight
 * flag. DaysFromCivil counts days from 1970-01-01, and FirstSunday and LastSunday use it with
 * Weekday to find the April and October switch days. DosTimeToSecondsTz adds the offset and takes
 * off an hour inside that window. DosTimeToSeconds reads TZ from the environment on each call.
 */
#include "setup/core/formats/dos_time.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct ZoneRule {
    long westSeconds;  // seconds to add to local standard time to get UTC
    bool daylight;
};

ZoneRule ParseTz(const char* tz)
{
    if (!tz || !*tz)
        tz = "PST8PDT";
    ZoneRule rule{0, false};
    const char* p = tz;
    // Skips up to three characters of zone name, whatever they are; with "PST8PDT", p lands on
    // "8PDT".
    for (int i = 0; i < 3 && *p; i++)
        p++;
    int sign = 1;
    if (*p == '-' || *p == '+')
        sign = *p++ == '-' ? -1 : 1;
    long seconds = 0;
    long unit = 3600;
    // Parts are read as hours, minutes, then seconds (unit 3600, 60, 1); for "PST8PDT" this gives
    // 8 × 3600 = 28800 and stops at "PDT".
    for (int part = 0; part < 3; part++) {
        long v = 0;
        while (*p >= '0' && *p <= '9' && v < 100000)
            v = v * 10 + (*p++ - '0');
        seconds += v * unit;
        unit /= 60;
        if (part < 2 && *p == ':')
            p++;
        else
            break;
    }
    rule.westSeconds = sign * seconds;
    // Any text left after the offset, such as "PDT", switches daylight-saving time on.
    rule.daylight = *p != '\0';
    return rule;
}

long DaysFromCivil(int y, int m, int d)
{
    // Days since 1970-01-01 in the proleptic Gregorian calendar.
    y -= m <= 2;
    // Rounds toward minus infinity for negative years, so era is a floor division.
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    // Day of a March-based year: March 1 gives 0, and January 1 (m = 1) gives (153 × 10 + 2) / 5 =
    // 306.
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int Weekday(long days)
{
    // days % 7 lies in -6..6, and adding 11 keeps the result non-negative; days 0 gives 4,
    // Thursday.
    return (int)((days % 7 + 11) % 7);
}  // 0 Sunday; 1970-01-01 was a Thursday

long FirstSunday(int y, int m)
{
    long d = DaysFromCivil(y, m, 1);
    return d + (7 - Weekday(d)) % 7;
}

long LastSunday(int y, int m)
{
    long d = DaysFromCivil(y, m, 31);  // both months that matter have 31 days
    return d - Weekday(d);
}

}  // namespace

uint32_t DosTimeToSecondsTz(uint16_t date, uint16_t time, const char* tz)
{
    ZoneRule rule = ParseTz(tz);
    int year = 1980 + (date >> 9);
    int month = (date >> 5) & 15;
    int day = date & 31;
    long days = DaysFromCivil(year, month, day);
    // DOS keeps seconds in 2-second units, so a field of 15 means 30 seconds.
    long clock = (long)(time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
    long long local = (long long)days * 86400 + clock;
    long long utc = local + rule.westSeconds;
    if (rule.daylight) {
        long long start = (long long)FirstSunday(year, 4) * 86400 + 2 * 3600;
        long long end = (long long)LastSunday(year, 10) * 86400 + 1 * 3600;
        // The window is compared in local standard time, from 2:00 on the first Sunday of April up
        // to 1:00 on the last Sunday of October.
        if (local >= start && local < end)
            utc -= 3600;
    }
    return (uint32_t)utc;
}

uint32_t DosTimeToSeconds(uint16_t date, uint16_t time)
{
    return DosTimeToSecondsTz(date, time, std::getenv("TZ"));
}

bool DosStampFromText(const char* text, uint16_t* date, uint16_t* time)
{
    constexpr int yearBase = 1980;
    int y, mo, d, h, mi, s;
    // s / 2 keeps DOS's 2-second resolution: 31 seconds is stored as 15 and reads back as 30.
    if (sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 || y < yearBase)
        return false;
    *date = (uint16_t)(((y - yearBase) << 9) | (mo << 5) | d);
    *time = (uint16_t)((h << 11) | (mi << 5) | (s / 2));
    return true;
}

void DosStampText(uint16_t date, uint16_t time, char separator, char out[DOS_STAMP_TEXT])
{
    snprintf(out, DOS_STAMP_TEXT, "%04d-%02d-%02d%c%02d:%02d:%02d", 1980 + (date >> 9),
             (date >> 5) & 15, date & 31, separator, (time >> 11) & 31, (time >> 5) & 63,
             (time & 31) * 2);
}
