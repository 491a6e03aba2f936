// The arithmetic and text rules behind the destination dialog: the space each section of
// the install script needs, the default destination text, the space check and what counts
// as a usable destination directory, apart from the dialog (destination_dialog.h) that
// supplies the script, the language library and the drives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "setup/core/formats/script.h"

// Kilobyte counts of the seven sections that take disk space, in this order.
enum {
    SIZE_SLOT_VIEWER = 0,
    SIZE_SLOT_TYX,
    SIZE_SLOT_PRINT_DRIVER,
    SIZE_SLOT_SAMPLE_ART,
    SIZE_SLOT_README,
    SIZE_SLOT_SEARCH,
    SIZE_SLOT_HELP,
    SIZE_SLOT_COUNT,
};

// The slot of a section id, or -1 for a section that has no count (OLEFiles and those
// outside ViewerPgm to HelpFile).
int SectionSizeSlot(int sectionId);

// What one file counts: whole kilobytes and one more, so 1023 bytes count 1 and 1024 count 2.
int32_t FileKilobytes(int32_t size);

// Fills the seven counts from the script: for sections ViewerPgm to HelpFile, the numbered
// entries and the language entries of the given language (its English name, compared over
// its own length; none when language is empty). Counts stop at INT32_MAX rather than wrap.
void ComputeSectionSizesFrom(const ScriptReader* reader, const char* language,
                             int32_t sizes[SIZE_SLOT_COUNT]);

// Sum of the counts of the selected components (COMPONENT_ bits of components.h).
int32_t RequiredKilobytesFor(unsigned selection, const int32_t sizes[SIZE_SLOT_COUNT]);

// The default destination: the drive (a lone letter, or two characters whose second is
// not a colon, become the letter and a colon), then the directory in the room left.
void ComposeDefaultDestination(const char* drive, const char* directory, char* out, size_t size);

// 1 when the free space leaves less than a fifth more than the requirement as reserve.
int SpaceLooksShort(int64_t requiredKb, int64_t availableKb);

// The value of a figure shown in the dialog: its leading decimal digits (0 for none).
int64_t ReadKilobytes(const char* text);

// The drive letter a typed destination names ("D:..." gives 'D'), or 0.
char DestinationDriveLetter(const char* text);

// Longest destination directory: a backslash and an 8.3 name must still fit in a path.
constexpr size_t DESTINATION_MAX_LENGTH = 259 - 13;

// 1 when a fully qualified path ("X:\..." as the parse gives it) can be the destination: a
// drive letter and its root, then names without wildcards, stream or reserved characters
// and no DOS device names, short enough for the files to be installed below it.
int IsUsableDestination(const char* path);
