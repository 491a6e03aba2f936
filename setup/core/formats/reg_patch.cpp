/*
 * Rewrites a registration file so that each placeholder path names the real installation.
 * RegReplacement builds the replacement and PatchRegText substitutes it in memory. ReadRegFile and
 * WriteText wrap that substitution in one of two ways: PatchRegFile copies the patched text to a
 * new file, and PatchRegInPlace rewrites a file that is already open.
 */
#include "setup/core/formats/reg_patch.h"

#include "port/file_port.h"
#include "setup/core/formats/path_text.h"

#include <cstring>

const char REG_PLACEHOLDER[] = "C:\\VIEWER\\VIEWER";
const char REG_PROGRAM_STEM[] = "QUORREAD";

int RegReplacement(const char* directory, char* out, size_t size)
{
    return JoinPath(out, size, directory, REG_PROGRAM_STEM, JOIN_REFUSE);
}

int PatchRegText(std::string* text, const char* replacement)
{
    const size_t placeholderLength = strlen(REG_PLACEHOLDER),
                 replacementLength = strlen(replacement);
    int count = 0;
    // The search resumes after the inserted replacement, so a replacement that itself contains the
    // placeholder is not replaced again and the loop ends; count rises once per replacement.
    for (size_t at = text->find(REG_PLACEHOLDER); at != std::string::npos;
         at = text->find(REG_PLACEHOLDER, at + replacementLength), count++)
        text->replace(at, placeholderLength, replacement);
    return count;
}

int ReadRegFile(PortHandle file, std::string* text)
{
    int64_t size = PortGetSize(file);
    // The size is taken first and the file is then rewound, so a handle left at any position is
    // read from its start.
    if (size < 0 || size > REG_FILE_LIMIT || PortSeek(file, 0, PORT_SEEK_SET) != 0)
        return 0;
    text->resize((size_t)size);
    return PortRead(file, text->data(), (uint32_t)size) == (int32_t)size;
}

static int WriteText(PortHandle file, const std::string& text)
{
    return PortWrite(file, text.data(), (uint32_t)text.size()) == (int32_t)text.size();
}

int PatchRegFile(const char* from, const char* to, const char* replacement)
{
    std::string text;
    PortHandle in = PortOpenRead(from);
    if (in == PORT_NO_HANDLE)
        return 0;
    int read = ReadRegFile(in, &text);
    // The input is closed before the output is created, whether or not the read succeeded.
    PortClose(in);
    if (!read)
        return 0;
    PatchRegText(&text, replacement);
    PortHandle out = PortCreate(to);
    if (out == PORT_NO_HANDLE)
        return 0;
    int written = WriteText(out, text);
    // PortClose is evaluated first, so the output is closed even when the write failed.
    return PortClose(out) && written;
}

int PatchRegInPlace(PortHandle file, const char* replacement)
{
    std::string text;
    if (!ReadRegFile(file, &text))
        return 0;
    PatchRegText(&text, replacement);
    // Setting the end after the write drops what remains of a longer original; a failed seek or
    // write skips the steps after it.
    return PortSeek(file, 0, PORT_SEEK_SET) == 0 && WriteText(file, text) && PortSetEnd(file);
}
