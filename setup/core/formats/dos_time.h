// DOS date and time to seconds since 1970-01-01 00:00 UTC, read as local time under the
// time-zone rule of setup's runtime: the TZ environment variable when it is set and not
// empty, otherwise 8 hours behind UTC with daylight-saving time (PST8PDT).
//
// TZ is read the way that runtime reads it: up to three letters of zone name, an offset
// west of UTC as [+|-]hh[:mm[:ss]], and any further letters (a daylight zone name) switch
// daylight-saving time on. Daylight-saving time runs from 2:00 on the first Sunday of
// April to 1:00 standard time on the last Sunday of October, the rule of that runtime.
//
// The builder stamps payload members with this value and the installer converts an
// existing file's DOS stamp with it, so equal DOS stamps compare equal.
#pragma once

#include <cstdint>

uint32_t DosTimeToSeconds(uint16_t date, uint16_t time);

// The same with the rule given as a TZ text (null or empty: the default rule).
uint32_t DosTimeToSecondsTz(uint16_t date, uint16_t time, const char* tz);

// The stamp as local-time text without an offset, "1995-03-14 10:20:30", `separator`
// between date and time (' ', or 'T' for ISO 8601); seconds are even, as DOS keeps them.
constexpr int DOS_STAMP_TEXT = 20;  // with the terminating zero
void DosStampText(uint16_t date, uint16_t time, char separator, char out[DOS_STAMP_TEXT]);
// The stamp of a text "1995-03-14 10:20:30" (a blank between date and time); false for other
// texts and for dates before 1980.
bool DosStampFromText(const char* text, uint16_t* date, uint16_t* time);
