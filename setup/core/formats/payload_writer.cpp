/*
 * Writes a payload's head and its member separators. PayloadWriteDirectory checks each name as an
 * upper-case 8.3 name and builds one buffer: the signature, a count byte, a zero byte, one encoded
 * entry per member and a run of 0xFF bytes. It writes that buffer in a single PortWrite.
 * PayloadWriteSeparator writes the same separator on its own.
 */
#include "setup/core/formats/payload_writer.h"

#include <cstring>

int PayloadValidName(const char* name)
{
    // ext stays -1 until the dot is seen and then counts extension characters; base counts the
    // characters before the dot.
    int base = 0, ext = -1;
    for (const char* p = name; *p; p++) {
        char c = *p;
        if (c == '.') {
            // A second dot, or a dot before any base character, rejects the name, so ".TXT" and
            // "A.B.C" both fail.
            if (ext >= 0 || base == 0)
                return 0;
            ext = 0;
            continue;
        }
        bool ok =
            (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("_-$~!#%&{}()@'`^", c);
        if (!ok)
            return 0;
        if (ext >= 0)
            ext++;
        else
            base++;
    }
    // "README.TXT" gives base 6 and ext 3 and passes; an empty name leaves base 0 and fails; "A."
    // passes with an empty extension.
    return base >= 1 && base <= 8 && ext <= 3;
}

int PayloadWriteDirectory(PortHandle out, const PayloadEntry* entries, int count)
{
    if (count < 1 || count > PAYLOAD_MAX_MEMBERS)
        return 0;
    // Static and sized for the largest directory, so every call shares this one buffer.
    static uint8_t head[PAYLOAD_SIGNATURE_SIZE + 2 + PAYLOAD_MAX_MEMBERS * PAYLOAD_ENTRY_SIZE +
                        PAYLOAD_SEPARATOR_SIZE];
    uint8_t* p = head;
    std::memcpy(p, PAYLOAD_SIGNATURE, PAYLOAD_SIGNATURE_SIZE);
    p += PAYLOAD_SIGNATURE_SIZE;
    *p++ = (uint8_t)count;
    *p++ = 0;
    for (int i = 0; i < count; i++) {
        if (!PayloadValidName(entries[i].name))
            return 0;
        PayloadEncodeEntry(&entries[i], p);
        p += PAYLOAD_ENTRY_SIZE;
    }
    std::memset(p, 0xFF, PAYLOAD_SEPARATOR_SIZE);
    p += PAYLOAD_SEPARATOR_SIZE;
    // For count members this is the signature size + 2 + count * entry size + the separator size.
    uint32_t size = (uint32_t)(p - head);
    return PortWrite(out, head, size) == (int32_t)size;
}

int PayloadWriteSeparator(PortHandle out)
{
    static const uint8_t separator[PAYLOAD_SEPARATOR_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF};
    return PortWrite(out, separator, PAYLOAD_SEPARATOR_SIZE) == PAYLOAD_SEPARATOR_SIZE;
}
