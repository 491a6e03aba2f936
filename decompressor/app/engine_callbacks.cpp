// The three procedures through which the archive engine talks to the program: errors
// become message boxes (or the File Not Found dialog), status goes to the progress
// dialog, and the yield procedure keeps the program responsive during decoding.
#include "decompressor/app/decompressor.h"
#include "decompressor/app/resource.h"
#include "decompressor/engine/archive.h"
#include "port/pump_cadence.h"

static uint16_t ProgramErrorProc(uint16_t code, const char* const*)
{
    if (code == ARCERR_ARCHIVE_NOT_FOUND) {
        // Owned by the main dialog when no run is showing, so that no engine call can be
        // started from it while the engine waits for this answer.
        HWND owner = g_app.progressDialog ? g_app.progressDialog : g_app.mainDialog;
        return DialogBoxParamA(g_app.instance, MAKEINTRESOURCEA(IDD_NOTFOUND), owner,
                               NOTFOUNDDLGPROC, 0) == 1;
    }
    char text[64];
    if (const char* name = ArchiveResultName(code))
        wsprintfA(text, "Error: %s", name);
    else
        wsprintfA(text, "Unknown error %d", code);
    MessageBoxA(nullptr, text, "Archive error!", MB_ICONEXCLAMATION | MB_TASKMODAL);
    return 0;
}

static void ProgramStatusProc(uint16_t kind, const char* name)
{
    HWND dialog = g_app.progressDialog;
    if (!dialog)
        return;
    const char* prefix;
    switch (kind) {
    case STATUS_READING: prefix = "Reading:"; break;
    case STATUS_WRITING: prefix = "Writing:"; break;
    case STATUS_SKIPPING: prefix = "Skipping:"; break;
    case STATUS_OPENING: prefix = "Opening:"; break;
    case STATUS_CLOSING: prefix = "Closing:"; break;
    default: prefix = "UNKNOWN:"; break;
    }
    SetDlgItemTextA(dialog, IDC_STATUS_PREFIX, prefix);
    SetDlgItemTextA(dialog, IDC_STATUS_NAME, name ? name : "(NULL)");
}

// Abort is a click on the progress dialog; it can only be seen if messages are pumped
// while the engine decodes. The engine calls every 2048 symbols, thousands of times a
// second; the queue is looked at on the pump cadence's clock, not at every call.
static PumpCadence YieldLooks;

static uint16_t ProgramYieldProc()
{
    if (!PumpIsDue(&YieldLooks, GetTickCount()))
        return g_app.keepGoing;
    Yield();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return g_app.keepGoing;
}

void OpenArchiveWithCallbacks()
{
    ArchiveOpen(g_app.archiveName, ProgramErrorProc, ProgramStatusProc, ProgramYieldProc);
}
