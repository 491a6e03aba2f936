/*
 * Copies a registration file, writing the installation's path in place of the fixed 16-byte
 * placeholder. PatchRegFile opens both files and closes them. PatchRegStream copies in 256-byte
 * blocks, each read from a running position. At each found placeholder it writes the bytes before
 * it and then the replacement, and goes on after it.
 */
#include "setup/core/reg_patch.h"

#include "port/file_port.h"

#include <cstring>

const char REG_PLACEHOLDER[] = "C:\\VIEWER\\VIEWER";
const char REG_PROGRAM_STEM[] = "QUORREAD";
static const int PLACEHOLDER_LENGTH = 16;
static const int BLOCK_SIZE = 256;

int PatchRegStream(PortHandle in, PortHandle out, const char* replacement)
{
    const int32_t replacementLength = (int32_t)strlen(replacement);
    char block[BLOCK_SIZE];
    int64_t position = 0;
    for (;;) {
        // The next block is always sought from position, because position moves on by less than
        // was read.
        if (PortSeek(in, position, PORT_SEEK_SET) != position)
            return 0;
        int32_t n = PortRead(in, block, BLOCK_SIZE);
        if (n < 0)
            return 0;
        // Fewer than 16 bytes cannot hold a placeholder, so they are copied as they are and the
        // copy ends. This includes 0 bytes at the end of the file.
        if (n < PLACEHOLDER_LENGTH)
            return PortWrite(out, block, (uint32_t)n) == n;
        int32_t found = -1;
        for (int32_t p = 0; p + PLACEHOLDER_LENGTH <= n; p++)
            if (memcmp(block + p, REG_PLACEHOLDER, PLACEHOLDER_LENGTH) == 0) {
                found = p;
                break;
            }
        if (found >= 0) {
            if (PortWrite(out, block, (uint32_t)found) != found ||
                PortWrite(out, replacement, (uint32_t)replacementLength) != replacementLength)
                return 0;
            // For example, a placeholder at offset 10 writes 10 bytes and the replacement, and the
            // next block starts 26 bytes further on.
            position += found + PLACEHOLDER_LENGTH;
        } else {
            // The last 15 bytes are read again with the next block: a placeholder split
            // between two blocks is found there.
            int32_t keep = n - (PLACEHOLDER_LENGTH - 1);
            if (PortWrite(out, block, (uint32_t)keep) != keep)
                return 0;
            position += keep;
        }
    }
}

int PatchRegFile(const char* from, const char* to, const char* replacement)
{
    PortHandle in = PortOpenRead(from);
    if (in == PORT_NO_HANDLE)
        return 0;
    PortHandle out = PortCreate(to);
    if (out == PORT_NO_HANDLE) {
        PortClose(in);
        return 0;
    }
    int ok = PatchRegStream(in, out, replacement);
    PortClose(in);
    // out is closed even when the copy failed. The result is 1 only when the copy succeeded and
    // the close did too.
    return PortClose(out) && ok;
}
