/*
 * Encodes a 24-bit RGB image, stored row after row with 3 bytes per pixel, as a PNG file.
 * EncodePng prefixes each row with filter byte 0. Zlib compresses those bytes into one
 * fixed-Huffman deflate block, and Chunk appends the IHDR, IDAT and IEND chunks after the
 * signature, each with its length and CRC. The compressor only looks for repeats 3 bytes back (the
 * previous pixel) or one row up. BitWriter keeps the bit order deflate requires, and Symbol and
 * Match write their codes through it.
 */
#include "tests/uidriver/driver/png.h"

#include <cstddef>

namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    // Filled on the first call; a zero table[1] marks it as not yet built.
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    crc = ~crc;
    while (n--)
        crc = table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t Adler32(const std::vector<uint8_t>& d)
{
    // Both sums run modulo 65521, and b goes in the high half of the result.
    uint32_t a = 1, b = 0;
    for (uint8_t c : d) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((uint8_t)(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    Put32(out, (uint32_t)data.size());
    // The CRC covers the type and data but not the length, so it starts after the length word.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, Crc32(out.data() + start, out.size() - start));
}

// Deflate writes bits from the least significant end; Huffman codes go most significant bit first.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint32_t acc = 0;
    // Count of pending bits in acc, below 8 between calls.
    int used = 0;
    void Bits(uint32_t v, int n)
    {
        acc |= v << used;
        used += n;
        while (used >= 8) {
            out.push_back((uint8_t)acc);
            acc >>= 8;
            used -= 8;
        }
    }
    // Reverses the low len bits so a Huffman code goes out most significant bit first.
    void Code(uint32_t code, int len)
    {
        uint32_t r = 0;
        for (int i = 0; i < len; ++i)
            r |= ((code >> i) & 1) << (len - 1 - i);
        Bits(r, len);
    }
    void Flush()
    {
        // Pads the last partial byte with zero bits.
        if (used > 0)
            out.push_back((uint8_t)acc);
        acc = 0;
        used = 0;
    }
};

// The fixed Huffman code of RFC 1951, 3.2.6.
void Symbol(BitWriter& w, int sym)
{
    // Example: 256, the end of the block, is 7 zero bits; literal 'A' (65) is 0x71 in 8 bits.
    if (sym < 144)
        w.Code(0x30 + sym, 8);
    else if (sym < 256)
        w.Code(0x190 + sym - 144, 9);
    else if (sym < 280)
        w.Code(sym - 256, 7);
    else
        w.Code(0xC0 + sym - 280, 8);
}

const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Match(BitWriter& w, int len, int dist)
{
    // Picks the last base not above len: len 12 stops at base 11, symbol 265, with one extra bit
    // of value 1.
    int i = 28;
    while (kLenBase[i] > len)
        --i;
    Symbol(w, 257 + i);
    w.Bits(len - kLenBase[i], kLenExtra[i]);
    int j = 29;
    while (kDistBase[j] > dist)
        --j;
    // Distance codes are a fixed 5 bits, sent most significant bit first like Huffman codes; dist
    // 3 gives code 2 with no extra bits.
    w.Code(j, 5);
    w.Bits(dist - kDistBase[j], kDistExtra[j]);
}

size_t MatchLength(const std::vector<uint8_t>& d, size_t i, size_t dist)
{
    // Zero for a distance outside deflate's 32768-byte window or one reaching before the data; a
    // match may overlap the bytes it copies, and 258 is deflate's longest.
    if (dist == 0 || dist > 32768 || i < dist)
        return 0;
    size_t n = 0;
    while (n < 258 && i + n < d.size() && d[i + n] == d[i + n - dist])
        ++n;
    return n;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw, size_t stride)
{
    // zlib header: deflate with a 32 KiB window, with check bits making the pair a multiple of 31.
    std::vector<uint8_t> out = {0x78, 0x01};
    BitWriter w{out};
    w.Bits(1, 1);  // last block
    w.Bits(1, 2);  // fixed Huffman codes
    for (size_t i = 0; i < raw.size();) {
        size_t left = MatchLength(raw, i, 3), up = MatchLength(raw, i, stride);
        // Greedy: the longer candidate wins and a tie goes to distance 3; runs under 3 bytes are
        // sent as literals.
        size_t len = left >= up ? left : up, dist = left >= up ? 3 : stride;
        if (len >= 3) {
            Match(w, (int)len, (int)dist);
            i += len;
        } else {
            Symbol(w, raw[i++]);
        }
    }
    Symbol(w, 256);
    w.Flush();
    // The Adler-32 of the uncompressed bytes follows the byte-aligned deflate data, big-endian.
    Put32(out, Adler32(raw));
    return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const uint8_t* rgb, uint32_t width, uint32_t height)
{
    size_t row = (size_t)width * 3;
    std::vector<uint8_t> raw;
    // Each row gains one filter byte, so the stride passed to Zlib is row + 1, making "up" the
    // same byte of the previous row.
    raw.reserve((row + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgb + y * row, rgb + (y + 1) * row);
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, width);
    Put32(ihdr, height);
    ihdr.insert(ihdr.end(),
                {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", Zlib(raw, row + 1));
    Chunk(png, "IEND", {});
    return png;
}
