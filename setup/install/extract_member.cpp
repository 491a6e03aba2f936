// ExtractMember and the block callbacks it shares with explode.
//
// The new file is written under a temporary name beside its destination and renamed over
// it only when the whole member arrived: a damaged member, a full disk or a cancel then
// leave an existing file as it was instead of truncated.
#include "setup/install/copy_engine.h"

#include "codec/explode.h"
#include "port/file_port.h"
#include "port/pump_cadence.h"
#include "port/temp_file.h"
#include "setup/core/formats/dos_time.h"
#include "setup/core/formats/payload.h"
#include "setup/install/progress_dialog.h"
#include "setup/install/replace_question.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstring>

InstallRunState InstallRun;

// When the block callbacks look at the message queue and draw the bar; between looks they
// read the Cancel flag, which only a look can set.
static PumpCadence BlockPump;

static void ShowProgress(const CopyEngineContext* copy)
{
    if (Globals.ProgressDialog && !copy->quiet)
        UpdateProgress(InstallRun.BytesDone, InstallRun.GroupTotal);
}

static int PumpBetweenBlocks(const CopyEngineContext* copy)
{
    if (!PumpIsDue(&BlockPump, InstallRun.CopyPumpClock()))
        return Globals.CancelRequested;
    ShowProgress(copy);
    return PumpAndCheckCancel();
}

unsigned ReadMemberBlock(uint8_t* buffer, unsigned size, void* context)
{
    const CopyEngineContext* copy = (const CopyEngineContext*)context;
    if (!copy->quiet && PumpBetweenBlocks(copy))
        return 0;
    uint16_t got = 0;
    return PayloadRead(copy->payload, buffer, (uint16_t)(size > 0xFFFF ? 0xFFFF : size), &got);
}

static void ShowWriteError(unsigned long code)
{
    char format[256], caption[128], text[600];
    if (!LoadLibraryString(IDS_WRITE_ERROR, format, sizeof format))
        return;
    LoadLibraryString(IDS_LIBRARY_CAPTION, caption, sizeof caption);
    snprintf(text, sizeof text, format, (int)code, InstallRun.LastOutputPath);
    SetupMessageBox(nullptr, IDS_WRITE_ERROR, text, caption, MB_SYSTEMMODAL | MB_ICONINFORMATION);
}

unsigned WriteOutputBlock(const uint8_t* buffer, unsigned size, void* context)
{
    CopyEngineContext* copy = (CopyEngineContext*)context;
    if (copy->writeFailed) {
        // Skipped, but counted, so that the bar still runs to the section's end.
        if (!copy->quiet)
            PumpBetweenBlocks(copy);
        InstallRun.BytesDone += (int32_t)size;
        return 0;
    }
    if (!copy->quiet && PumpBetweenBlocks(copy))
        return 0;
    int32_t wrote = PortWrite(copy->output, buffer, size);
    if (wrote == (int32_t)size) {
        InstallRun.BytesDone += (int32_t)size;
        return size;
    }
    unsigned long code = wrote < 0 ? GetLastError() : 0;  // 0: the write only fell short
    copy->writeFailed = 1;
    copy->writeError = code;
    if (!copy->quiet)
        ShowWriteError(code);
    return 0;
}

int CopyMemberToOutput(CopyEngineContext* copy, uint8_t* buffer, unsigned blockSize)
{
    for (;;) {
        unsigned got = ReadMemberBlock(buffer, blockSize, copy);
        if (got == 0)
            break;
        if (WriteOutputBlock(buffer, got, copy) < got)
            return EXTRACT_IO_ERROR;
    }
    if (copy->quiet)
        return EXTRACT_OK;
    return PumpAndCheckCancel() ? EXTRACT_CANCELLED : EXTRACT_OK;
}

// The replace question is asked for the Windows, system, outline-font and metrics
// directories, when the existing file is not empty and strictly newer than the member.
static int KeepExistingFile(const CopyEngineContext* copy, const char* destination,
                            bool asksReplace, int32_t size, uint32_t memberTime)
{
    if (copy->quiet || !asksReplace)
        return 0;
    PortHandle existing = PortOpenRead(destination);
    if (existing == PORT_NO_HANDLE)
        return 0;
    int64_t oldSize = PortGetSize(existing);
    uint16_t date = 0, time = 0;
    int stamped = PortGetDosTime(existing, &date, &time);
    PortClose(existing);
    if (!stamped || oldSize <= 0)
        return 0;
    uint32_t oldTime = DosTimeToSeconds(date, time);
    if (oldTime <= memberTime)
        return 0;
    return AskReplaceFile(Globals.CurrentSetupRecord, destination, size, memberTime,
                          oldSize > INT32_MAX ? INT32_MAX : (int32_t)oldSize, oldTime) == KEEP_FILE;
}

static int ExplodeResult(const CopyEngineContext* copy, int explodeResult)
{
    if (copy->writeFailed)
        return EXTRACT_IO_ERROR;
    if (explodeResult >= EXPLODE_BAD_DICTIONARY && explodeResult <= EXPLODE_BAD_DATA)
        return EXTRACT_BAD_DATA;
    return explodeResult == EXPLODE_ABORTED ? EXTRACT_IO_ERROR : EXTRACT_OK;
}

// Writes the open member as destination through a temporary file beside it: one of the
// EXTRACT_ results.
static int WriteMember(CopyEngineContext* copy, int member, const char* destination, int existing,
                       uint16_t packing, const OutputFinisher& finisher)
{
    char temp[COPY_PATH_SIZE];
    if (!Globals.DecompressWorkArea || (existing >= 0 && (existing & PORT_ATTR_DIRECTORY)) ||
        (copy->output = CreateTempBeside(destination, temp, sizeof temp)) == PORT_NO_HANDLE) {
        copy->writeError = GetLastError();
        return EXTRACT_CREATE_OUTPUT;
    }
    if (!GetFullPathNameA(destination, sizeof InstallRun.LastOutputPath, InstallRun.LastOutputPath,
                          nullptr))
        snprintf(InstallRun.LastOutputPath, sizeof InstallRun.LastOutputPath, "%s", destination);

    PumpCadenceRestart(&BlockPump);
    int result;
    if (packing == PACKING_STORED)
        result = CopyMemberToOutput(copy, (uint8_t*)Globals.DecompressWorkArea, COPY_BLOCK_SIZE);
    else
        result = ExplodeResult(
            copy, Explode(ReadMemberBlock, WriteOutputBlock, Globals.DecompressWorkArea, copy));
    // A payload that ends early or cannot be read is a failed copy, never the member's end.
    if (PayloadReadFailed(copy->payload) && result != EXTRACT_CANCELLED)
        result = EXTRACT_IO_ERROR;
    ShowProgress(copy);

    // A file the finisher could not complete is a failed write: it never takes its name.
    if (result == EXTRACT_OK && finisher.finish &&
        !finisher.finish(copy->output, finisher.context)) {
        copy->writeError = GetLastError();
        result = EXTRACT_IO_ERROR;
    }
    uint16_t date = 0, time = 0;
    PayloadGetDosTime(copy->payload, member, &date, &time);
    PortSetDosTime(copy->output, date, time);
    PortClose(copy->output);
    copy->output = PORT_NO_HANDLE;

    if (result == EXTRACT_OK) {
        // A read-only file is replaced; the new one is not read-only unless the bootstrap
        // applies the stored attributes as they are.
        if (existing >= 0 && (existing & PORT_ATTR_READONLY))
            PortSetAttributes(destination, (unsigned)existing & ~PORT_ATTR_READONLY);
        if (!PortRenameFile(temp, destination)) {
            if (existing >= 0)
                PortSetAttributes(destination, (unsigned)existing);
            result = EXTRACT_CREATE_OUTPUT;
        }
    }
    if (result != EXTRACT_OK)
        PortDeleteFile(temp);
    return result;
}

ExtractResult ExtractMember(CopyEngineContext* copy, const char* source, const char* destination,
                            uint16_t packing, bool asksReplace, int32_t size,
                            const OutputFinisher& finisher)
{
    ExtractResult result;
    if (!PayloadExists(copy->payload, source)) {
        result.code = EXTRACT_NO_MEMBER;
        return result;
    }
    int member = PayloadOpenMember(copy->payload, source);
    if (member < 0) {
        result.code = EXTRACT_OPEN_MEMBER;
        return result;
    }
    uint16_t attributes = 0;
    PayloadGetAttributes(copy->payload, source, &attributes);
    int existing = PortGetAttributes(destination);
    copy->writeError = 0;
    if (existing >= 0 && KeepExistingFile(copy, destination, asksReplace, size,
                                          PayloadGetTime(copy->payload, member))) {
        result.kept = true;
        PayloadCloseMember(copy->payload, member);
        InstallRun.BytesDone += size;
        ShowProgress(copy);
        return result;
    }
    result.code = WriteMember(copy, member, destination, existing, packing, finisher);
    PayloadCloseMember(copy->payload, member);
    result.systemError = copy->writeError;
    if (result.code == EXTRACT_OK)
        PortSetAttributes(destination, copy->quiet ? attributes : attributes & ~PORT_ATTR_READONLY);
    return result;
}
