// String resources of a Windows program image held in memory: the resource directory is
// walked to the string block of a number (type 6, name number / 16 + 1, the first
// language), whose sixteen strings are counted UTF-16 texts.
#include "tools/setuppack/pe_strings.h"

#include "port/cp1252.h"

#include <cstring>

namespace {

// Offset 0x3C of the DOS header holds the 32-bit file offset of the "PE\0\0" signature.
constexpr uint32_t DOS_NEW_HEADER_OFFSET = 0x3C;
constexpr uint32_t COFF_HEADER_SIZE = 20;
constexpr uint32_t SECTION_HEADER_SIZE = 40;
constexpr uint16_t OPTIONAL_MAGIC_PE32 = 0x10B;
// The data directories start 96 bytes into a PE32 optional header and 112 bytes into a PE32+ one.
// Each directory is an 8-byte RVA and size pair, and the resource directory is the third.
constexpr uint32_t DATA_DIRECTORIES_PE32 = 96, DATA_DIRECTORIES_PE32_PLUS = 112;
constexpr uint32_t RESOURCE_DIRECTORY_INDEX = 2;
constexpr uint32_t RESOURCE_DIRECTORY_SIZE = 16, RESOURCE_ENTRY_SIZE = 8;
// The high bit of an entry's OffsetToData marks a subdirectory. When it is clear, the offset
// points at a data entry.
constexpr uint32_t RESOURCE_SUBDIRECTORY = 0x80000000u;
constexpr uint32_t STRING_TYPE = 6;
constexpr unsigned STRINGS_PER_BLOCK = 16;

struct Image {
    const std::string& bytes;
    // Has compares at with the size before subtracting, so at + n never has to be formed and
    // cannot wrap. U16 returns 0 past the end, which callers treat as "absent".
    bool Has(uint64_t at, uint64_t n) const { return at <= bytes.size() && n <= bytes.size() - at; }
    uint32_t U16(uint64_t at) const
    {
        return Has(at, 2) ? (uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 : 0;
    }
    uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
};

// The file offset of a relative virtual address, through the section table; 0 for none.
uint64_t FileOffset(const Image& image, uint64_t sections, unsigned count, uint32_t rva)
{
    for (unsigned i = 0; i < count; i++) {
        uint64_t s = sections + (uint64_t)i * SECTION_HEADER_SIZE;
        uint32_t size = image.U32(s + 8), address = image.U32(s + 12), raw = image.U32(s + 16),
                 pointer = image.U32(s + 20);
        // The section covers the larger of its virtual size and its raw size. For example, a
        // section at address 0x3000 with raw pointer 0x1200 maps RVA 0x3010 to file offset 0x1210.
        // A result of 0 means "not mapped".
        uint32_t extent = size > raw ? size : raw;
        if (rva >= address && rva - address < extent)
            return (uint64_t)pointer + (rva - address);
    }
    return 0;
}

// The entry of a resource directory with the given id; its OffsetToData, or 0.
uint32_t FindEntry(const Image& image, uint64_t base, uint32_t directory, uint32_t id, bool first)
{
    uint64_t at = base + directory;
    if (!image.Has(at, RESOURCE_DIRECTORY_SIZE))
        return 0;
    // Named entries come before id entries. With first set, the first id entry is taken, which is
    // the language level's first language. Otherwise the whole 32-bit Name field must equal id,
    // and a named entry has its high bit set, so it never matches.
    unsigned named = image.U16(at + 12), ids = image.U16(at + 14);
    for (unsigned i = 0; i < named + ids; i++) {
        uint64_t entry = at + RESOURCE_DIRECTORY_SIZE + (uint64_t)i * RESOURCE_ENTRY_SIZE;
        if (!image.Has(entry, RESOURCE_ENTRY_SIZE))
            return 0;
        if (first ? i >= named : image.U32(entry) == id)
            return image.U32(entry + 4);
    }
    return 0;
}

// The sections and the resource directory's file offset of a program image; false when
// it is none or has no resources.
bool ResourceBase(const Image& image, uint64_t* sections, unsigned* sectionCount, uint64_t* base)
{
    const std::string& bytes = image.bytes;
    if (!image.Has(0, 2) || bytes.compare(0, 2, "MZ") != 0)
        return false;
    uint64_t pe = image.U32(DOS_NEW_HEADER_OFFSET);
    if (!image.Has(pe, 4 + COFF_HEADER_SIZE) || bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0)
        return false;
    uint64_t coff = pe + 4, optional = coff + COFF_HEADER_SIZE;
    *sectionCount = image.U16(coff + 2);
    *sections = optional + image.U16(coff + 16);
    uint64_t directories =
        optional + (image.U16(optional) == OPTIONAL_MAGIC_PE32 ? DATA_DIRECTORIES_PE32
                                                               : DATA_DIRECTORIES_PE32_PLUS);
    uint32_t resourceRva = image.U32(directories + RESOURCE_DIRECTORY_INDEX * 8);
    *base = resourceRva ? FileOffset(image, *sections, *sectionCount, resourceRva) : 0;
    return *base != 0;
}

// A counted UTF-16 text (the basic plane) as UTF-8.
std::string Utf8FromUtf16(const Image& image, uint64_t at, unsigned length)
{
    std::string utf8;
    for (unsigned i = 0; i < length; i++) {
        uint32_t c = image.U16(at + 2 * i);
        if (c < 0x80) {
            utf8 += (char)c;
        } else if (c < 0x800) {
            // Each UTF-16 unit is encoded on its own: below 0x80 in one byte, below 0x800 in two,
            // and otherwise in three. For example, U+00E9 becomes 0xC3 0xA9.
            utf8 += (char)(0xC0 | c >> 6);
            utf8 += (char)(0x80 | (c & 0x3F));
        } else {
            utf8 += (char)(0xE0 | c >> 12);
            utf8 += (char)(0x80 | ((c >> 6) & 0x3F));
            utf8 += (char)(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

}  // namespace

bool PeString(const std::string& bytes, unsigned number, std::string* text)
{
    Image image{bytes};
    uint64_t sections, base;
    unsigned sectionCount;
    if (!ResourceBase(image, &sections, &sectionCount, &base))
        return false;
    uint32_t type = FindEntry(image, base, 0, STRING_TYPE, false);
    if (!(type & RESOURCE_SUBDIRECTORY))
        return false;
    // Strings are stored sixteen to a block, with block ids counted from 1. String 37 is in block
    // 37 / 16 + 1 = 3, at position 37 % 16 = 5.
    uint32_t block = FindEntry(image, base, type & ~RESOURCE_SUBDIRECTORY,
                               number / STRINGS_PER_BLOCK + 1, false);
    if (!(block & RESOURCE_SUBDIRECTORY))
        return false;
    uint32_t language = FindEntry(image, base, block & ~RESOURCE_SUBDIRECTORY, 0, true);
    if (!language || (language & RESOURCE_SUBDIRECTORY))
        return false;
    // A data entry starts with the data's RVA and then its size. end is the file offset just past
    // the block.
    uint64_t dataEntry = base + language;
    uint64_t data = FileOffset(image, sections, sectionCount, image.U32(dataEntry));
    uint64_t end = data + image.U32(dataEntry + 4);
    if (!data || !image.Has(data, end - data))
        return false;

    uint64_t at = data;
    // Each string in the block is a 16-bit count followed by that many units, so reaching position
    // 5 means skipping five such counted texts.
    for (unsigned i = 0; i < number % STRINGS_PER_BLOCK; i++)
        at += 2 + 2 * (uint64_t)image.U16(at);
    if (at + 2 > end)
        return false;
    unsigned length = image.U16(at);
    // The string must fit inside the block. An empty string counts as missing, so PeString returns
    // false for it.
    if (at + 2 + 2 * (uint64_t)length > end || length == 0)
        return false;
    std::string utf8 = Utf8FromUtf16(image, at + 2, length);
    // CP1252 output is never longer than its UTF-8 input, so utf8.size() + 1 bytes hold the text
    // and its NUL. The resize then trims the string at that NUL.
    std::string out(utf8.size() + 1, '\0');
    if (!Cp1252FromUtf8(utf8.c_str(), &out[0], out.size(), 0))
        return false;
    out.resize(std::strlen(out.c_str()));
    *text = out;
    return true;
}
