// Member time values: the DOS stamp read as local time under setup's time-zone rule.
#include <gtest/gtest.h>

#include <cstdlib>

#include "setup/core/formats/dos_time.h"

TEST(DosTime, FollowsTheZoneRuleAndItsDaylightSavingDates)
{
    // Expected values computed independently from the calendar date and the zone offset.
    struct Case {
        const char* tz;
        uint16_t date, time;
        uint32_t expected;
    } cases[] = {
        {nullptr, 0x1CE1, 0x6000, 773089200u},  // 1994-07-01 12:00:00, PDT by default
        {"", 0x1CE1, 0x6000, 773089200u},       // an empty TZ counts as unset
        {nullptr, 0x1C2F, 0x43CA, 758651420u},  // 1994-01-15 08:30:20 PST
        {"GMT0", 0x1CE1, 0x6000, 773064000u},
        {"EST5EDT", 0x1C2F, 0x43CA, 758640620u},   // winter: 5 hours
        {"EST5EDT", 0x1CE1, 0x6000, 773078400u},   // summer: 4 hours
        {"CET-1", 0x285D, 0xBF7D, 951865198u},     // 2000-02-29 23:59:58, east of UTC
        {"IST-5:30", 0x2A63, 0x5000, 983593800u},  // minutes in the offset
        {nullptr, 0x1C83, 0x0F7D, 765367198u},     // 1994-04-03 01:59:58, before the change
        {nullptr, 0x1C83, 0x1000, 765363600u},     // 1994-04-03 02:00:00, daylight time
        {nullptr, 0x1D5E, 0x077D, 783503998u},     // 1994-10-30 00:59:58, still daylight
        {nullptr, 0x1D5E, 0x0800, 783507600u},     // 1994-10-30 01:00:00, standard again
        {nullptr, 0x2A81, 0x1800,
         986119200u},  // 2001-04-01 03:00:00, daylight: the 1st is the first Sunday
        {nullptr, 0x0021, 0x0000, 315561600u},  // 1980-01-01, the first DOS date
    };
    for (const auto& c : cases)
        EXPECT_EQ(DosTimeToSecondsTz(c.date, c.time, c.tz), c.expected)
            << (c.tz ? c.tz : "(unset)") << " " << std::hex << c.date << " " << c.time;

    // The plain form reads TZ from the environment.
    setenv("TZ", "EST5EDT", 1);
    EXPECT_EQ(DosTimeToSeconds(0x1C2F, 0x43CA), 758640620u);
    unsetenv("TZ");
    EXPECT_EQ(DosTimeToSeconds(0x1C2F, 0x43CA), 758651420u);

    // Garbage dates give some value, not a crash.
    DosTimeToSecondsTz(0xFFFF, 0xFFFF, "+99:99:99XYZ");
    DosTimeToSecondsTz(0x0000, 0x0000, "abc");
}
