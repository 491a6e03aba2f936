#pragma once

// The value of a text's leading decimal digits; 0 when it starts with none. (Settings such
// as "3 " or "12abc" read as their digits, "-1" and "x" as 0.)
inline int ReadDecimal(const char* text)
{
    int value = 0;
    for (; *text >= '0' && *text <= '9' && value < 100000; text++)
        value = value * 10 + (*text - '0');
    return value;
}
