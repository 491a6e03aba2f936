// The fuzz targets' view of their input: bytes taken from the front, zero once it is used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

struct FuzzInput {
    const uint8_t* p;
    size_t left;

    uint8_t Byte()
    {
        if (!left)
            return 0;
        left--;
        return *p++;
    }

    // Up to n bytes, cut at a zero byte (the operations under test take C strings).
    std::string Text(size_t n)
    {
        if (n > left)
            n = left;
        std::string s((const char*)p, n);
        p += n;
        left -= n;
        s.resize(strlen(s.c_str()));
        return s;
    }
};
