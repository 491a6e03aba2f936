// The copy engine: one planned file action becomes a file on disk. Every
// source file is a payload member, copied in 4096-byte blocks when stored and exploded
// when packed; around the copy come the destination directories, the replace question for
// newer files in shared directories, the progress bar (drawn when the blocks look at the
// message queue and at each member's end), Cancel, the member's stamp and attributes, and a
// message box for every failure. ExtractForBootstrap (bootstrap.h) runs the same extraction
// quietly.
#pragma once

#include <windows.h>

#include <cstdint>

#include "port/file_port.h"
#include "setup/core/plan/destination_rules.h"  // SIZE_SLOT_COUNT
#include "setup/core/formats/payload.h"
#include "setup/core/plan/plan.h"
#include "setup/shell/unattended.h"  // LogContext

enum {
    EXTRACT_OK = 0,              // written, or the existing file kept
    EXTRACT_NO_MEMBER = -1,      // IDS_NO_MEMBER with the source path
    EXTRACT_OPEN_MEMBER = -2,    // IDS_OPEN_MEMBER with the source path
    EXTRACT_CREATE_OUTPUT = -3,  // IDS_CREATE_OUTPUT with the destination path
    EXTRACT_IO_ERROR = -5,       // IDS_IO_ERROR with the entry's file name
    EXTRACT_BAD_DATA = -6,       // IDS_BAD_DATA
    EXTRACT_CANCELLED = -7,      // IDS_CANCELLED with the entry's file name
};

constexpr unsigned COPY_BLOCK_SIZE = 4096;
constexpr int COPY_PATH_SIZE = 260;

// How the copy engine runs an extraction, and what it notes on the way. The installation's
// context shows progress, answers Cancel, asks the replace question, reports a failed write
// in a box and takes the read-only attribute off the new file; a quiet one (the
// bootstrap's) does none of that and gives the file the member's attributes as stored.
struct CopyEngineContext {
    bool quiet;
    PortHandle output;         // the file being written; PORT_NO_HANDLE between files
    int16_t writeFailed;       // a write failed; no later file of this context is written
    unsigned long writeError;  // the system's error of the failed write, or 0
    PayloadReader* payload;    // the payload whose members it extracts
};

// What came of one ExtractMember.
struct ExtractResult {
    int code = EXTRACT_OK;          // one of the EXTRACT_ results
    bool kept = false;              // the existing file was kept (the replace question)
    unsigned long systemError = 0;  // the system's error of a failed write, or 0
};

// The state of an installation run: the copy engine's and the destination dialog's
// figures. One copy, InstallRun.
struct InstallRunState {
    PayloadReader Payload;  // setup's own payload, open from the main window's start on
    CopyEngineContext InstallCopy = {false, PORT_NO_HANDLE, 0, 0, &Payload};
    int16_t CurrentDisk = -1;  // disk of the last entry whose source was checked; -1 none
    int32_t BytesDone;         // bytes counted in the current section
    int32_t GroupTotal;        // the current section's GroupTotalBytes
    char LastOutputPath[COPY_PATH_SIZE];  // full path of the last file written
    // The millisecond clock by which the blocks of a member look at the message queue
    // (pump_cadence.h): GetTickCount; tests set their own.
    DWORD(WINAPI* CopyPumpClock)(void) = GetTickCount;

    // The destination dialog's figures.
    int32_t SectionKilobytes[SIZE_SLOT_COUNT];
    int32_t RequiredKb;   // the figure last read back from the required-space field
    char FreeSpaceDrive;  // the drive whose free space the dialog shows (upper case)
};
extern InstallRunState InstallRun;

// Work done on a complete new file while it still has its temporary name, open for reading
// and writing, before the member's date and time are given to it and it is renamed into
// place: so an interrupted installation never leaves a half-done file under the real name.
// Given with one file entry; a kept existing file is not touched.
struct OutputFinisher {
    int (*finish)(PortHandle file, void* context);  // NULL: nothing to do; 0 when it failed
    void* context;
    int personalizes;  // the personalization's stamp (for the log)
};

// The directory a destination text names (out: 260 characters). A relative destination is
// made below the destination directory; when it cannot be, or would lead out of it,
// message 213 is shown and the result is 0.
int ResolveDestination(const char* text, char* out);

// Makes every missing directory of path, level by level; 1 when the path exists
// afterwards. Paths stay in the Windows character set from the script to the file
// functions, so the OEM flag changes nothing.
int CreateDirectoryPath(const char* path, int isOem);

// Makes the source directory the current drive and directory: 1, or 3 when its drive and
// 4 when its directory cannot be selected (messages 69 and 70, owned by window).
int CheckSourceLocation(HWND window);

// The directory of a planned file or deletion, made when it lies below the destination;
// 0 after message 213 when it is refused or cannot be made.
int MakePlannedDirectory(const PlanAction& action);

// 1 when the planned file is in place (written or kept), 0 after a reported failure; the
// finisher works on the new file, log says where the copy is logged.
int InstallFileAction(const PlanAction& action, const OutputFinisher& finisher,
                      const LogContext& log);

// source ends with the member's name; asksReplace: the replace question guards the
// destination; size is the entry's size; finisher works on the complete new file. Without
// messages other than the replace question and the write-error box.
ExtractResult ExtractMember(CopyEngineContext* copy, const char* source, const char* destination,
                            uint16_t packing, bool asksReplace, int32_t size,
                            const OutputFinisher& finisher);

// The callbacks handed to explode (context: the CopyEngineContext) and the stored copy
// built on them.
unsigned ReadMemberBlock(uint8_t* buffer, unsigned size, void* context);
unsigned WriteOutputBlock(const uint8_t* buffer, unsigned size, void* context);
int CopyMemberToOutput(CopyEngineContext* copy, uint8_t* buffer, unsigned blockSize);
