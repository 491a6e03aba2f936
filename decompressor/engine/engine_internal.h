// State and operations shared by the engine's own files (and its unit tests): the input
// with its volumes and bit buffer, the adaptive models, the window. The public interface
// is archive.h.
#pragma once

#include <cstdint>

#include "decompressor/engine/archive.h"
#include "port/file_port.h"

constexpr int INPUT_PATH_CHARS = 511;
constexpr int INPUT_PATH_LIMIT = 508;  // an open path this long or longer is refused
constexpr uint32_t INPUT_BUFFER_MAX = 16384;
constexpr uint32_t INPUT_BUFFER_MIN = 2048;

// The archive's byte stream across its volumes. The "current byte" of the bit buffer is
// kept together with the bytes already moved out of the input buffer in `bits` (untaken
// bits from the top); taking bits from there has no side effect. Only when the last bit
// that was fetched is taken does the input read a buffer (or switch volumes), exactly as a
// reader that fetched one byte at a time would.
struct ArchiveInput {
    char path[INPUT_PATH_CHARS + 1];
    PortHandle file;
    unsigned volume;
    uint8_t* buffer;
    uint32_t bufferSize;
    uint32_t readPos;
    uint32_t count;  // bytes at readPos not yet moved into `bits`
    uint16_t error;
    uint16_t code;  // the decoder's 16-bit code register
    uint64_t bits;
    unsigned avail;    // untaken bits in `bits`; at least 1 between operations
    uint64_t fetched;  // stream bytes read from the volumes, their numbers not counted
};

constexpr int MODEL_MAX_SYMBOLS = 64;
// Room for entries 0 to 64 (the terminator of a full model), rounded up to whole vectors.
constexpr int MODEL_ENTRY_ROOM = 72;
constexpr uint16_t MODEL_RESCALE_ABOVE = 3800;
constexpr uint16_t MODEL_INCREMENT = 8;

// Entries i = 0 to n: cum[i] is the cumulative frequency of entries i to n - 1 (so cum[0]
// is the total and cum[n] is 0), sym[i] the symbol. The frequencies and the symbols are
// separate arrays, so that the symbol search compares and counts many frequencies at
// once; cum is 0 from entry n to the end of the room, which vector code relies on.
struct alignas(32) AdaptiveModel {
    uint16_t cum[MODEL_ENTRY_ROOM];
    uint16_t sym[MODEL_ENTRY_ROOM];
    uint16_t n;
    uint16_t reorderCountdown;
};

enum {
    MODEL_SELECTOR,
    MODEL_LITERAL0,  // literal models 0 to 3 follow
    MODEL_POS3 = MODEL_LITERAL0 + 4,
    MODEL_POS4,
    MODEL_LENGTH,
    MODEL_POS5,
    MODEL_COUNT
};

constexpr int SELECTOR_SYMBOLS = 7;
constexpr int LENGTH_SYMBOLS = 27;
constexpr int POSITION_SLOTS = 42;
constexpr int MIN_LONG_MATCH = 5;

struct CodingTables {
    uint8_t lengthExtra[LENGTH_SYMBOLS];
    uint16_t lengthBase[LENGTH_SYMBOLS];
    uint8_t slotExtra[POSITION_SLOTS];
    uint32_t slotBase[POSITION_SLOTS];
};

struct Engine {
    bool open;
    uint16_t status;
    uint8_t major, minor, windowBits;
    uint16_t memberCount;
    uint16_t membersRead;  // table records whose strings were allocated
    MemberInfo* members;
    int nextIndex;
    ArchiveErrorProc errorProc;
    ArchiveStatusProc statusProc;
    ArchiveYieldProc yieldProc;
    ArchiveCallbacks withContext;  // ArchiveOpenWith's, which the three above lead to

    ArchiveInput in;
    uint16_t low, high;
    AdaptiveModel models[MODEL_COUNT];

    uint8_t* window;
    uint32_t windowSize;
    uint32_t position;
};

extern Engine g_engine;
extern const CodingTables g_tables;
extern uint16_t g_yieldCountdown;

// Input (archive_input.cpp).
void InputOpen(const char* path);
void InputClose(void);
void InputReadBytes(void* destination, uint32_t count);
uint32_t InputReadBits(unsigned count);
void InputShiftCode(void);
// Refills `bits` once the last untaken bit is gone: from the input buffer, or by reading
// the next buffer of the volume (or the next volume). Zeros once the error state is set.
void InputFetch(ArchiveInput* in);
// Start of the file-name part of a path: after the last backslash or slash, or after a
// drive ("c:") at the start when there is none.
const char* PathFileNamePart(const char* path);
bool PathHasDrive(const char* path);  // a letter and ":" at the start
void ReportError(uint16_t code);
// Extraction (extract.cpp): forgets the folders the run's members went to.
void ExtractForgetFolders();

// Models and decoder (models.cpp, range_decoder.cpp).
void ModelInit(AdaptiveModel* m, uint16_t n, uint16_t firstSymbol);
void ModelSetInit(AdaptiveModel* models, unsigned windowBits);
void ModelRescale(AdaptiveModel* m);  // halve, or every so often reorder
unsigned PositionSlotCount(unsigned windowBits);
uint16_t DecodeSymbol(AdaptiveModel* m);

// Members and window (member_decoder.cpp).
uint16_t MemberChecksumUpdate(uint16_t checksum, const uint8_t* data, uint32_t n);
uint16_t WindowSetUp(void);  // SUCCESS or OUTOFMEMORY
void WindowRelease(void);
uint16_t DecodeMember(PortHandle file, int32_t size, uint16_t kind, const char* name);
// The same with the data going to a host's sink (STATUS_WRITING).
uint16_t DecodeMemberToSink(ArchiveSinkProc sink, void* context, int32_t size, const char* name);
// Writes out what the member loop has put in the window since the last flush.
bool WindowFlush(void);

// The ways the member loop can search a model. The same symbols and model updates come
// out of each; the fastest that the processor has is used unless a test forces another.
enum DecodePath {
    DECODE_PATH_SCALAR,
    DECODE_PATH_SSE2,
    DECODE_PATH_AVX2,
    DECODE_PATH_COUNT
};
bool DecodePathAvailable(DecodePath path);
DecodePath DecodePathFastest(void);
// Chooses the path of the member loop; false (and no change) when the processor lacks it.
bool DecodeSetPath(DecodePath path);
DecodePath DecodeGetPath(void);
const char* DecodePathName(DecodePath path);
