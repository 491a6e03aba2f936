#include "setup/sysint/progman_dde.h"

#include "setup/core/resource.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/status_line.h"
#include "setup/shell/unattended.h"

#include <dde.h>

#include <cstdio>
#include <cstring>

static const char DDE_CLASS[] = "ClientDDEWndClass";
// A window that hangs must not hold up the broadcast of the initiate for good.
static const UINT INITIATE_TIMEOUT_MS = 2000;
// How long a conversation waits for the server's own terminate before it disposes of its
// client window itself.
static const DWORD TERMINATE_WAIT_MS = 5000;

static bool g_classRegistered;
static HWND g_serverWindow;
static HWND g_clientWindow;  // the client of the conversation under way
static int g_acknowledged;   // its commands the server has answered, yes or no
static bool g_initiating;

HWND ProgmanServerWindow() { return g_serverWindow; }

int RegisterDdeClass(HINSTANCE instance)
{
    if (g_classRegistered)
        return 1;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DDEWNDPROC;
    wc.hInstance = instance;
    wc.lpszClassName = DDE_CLASS;
    g_classRegistered = RegisterClassA(&wc) != 0;
    return g_classRegistered;
}

LRESULT CALLBACK DDEWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DDE_ACK:
        if (g_initiating) {
            // The answer to the initiate brings atoms of the server's that are ours to delete.
            GlobalDeleteAtom(LOWORD(lParam));
            GlobalDeleteAtom(HIWORD(lParam));
            g_serverWindow = (HWND)wParam;
        } else {
            // The answer to an execute hands the command block back, whatever its status.
            if (window == g_clientWindow)
                g_acknowledged++;
            UINT_PTR status, commands;
            if (UnpackDDElParam(WM_DDE_ACK, lParam, &status, &commands)) {
                if (commands)
                    GlobalFree((HGLOBAL)commands);
                FreeDDElParam(WM_DDE_ACK, lParam);
            }
        }
        return 0;
    case WM_DDE_TERMINATE:
        // A late terminate of an earlier conversation must not end the one under way.
        if (window == g_clientWindow) {
            g_clientWindow = nullptr;
            g_serverWindow = nullptr;
        }
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND ProgmanConnect(HWND mainWindow, const char* application, const char* topic)
{
    HINSTANCE instance = (HINSTANCE)GetWindowLongPtrA(mainWindow, GWLP_HINSTANCE);
    HWND client = CreateWindowA(DDE_CLASS, "ClientDDE", WS_CHILD, 0, 0, 0, 0, mainWindow, nullptr,
                                instance, nullptr);
    if (!client)
        return nullptr;
    g_clientWindow = client;
    ATOM app = *application ? GlobalAddAtomA(application) : 0;
    ATOM top = *topic ? GlobalAddAtomA(topic) : 0;
    g_initiating = true;
    DWORD_PTR result;
    SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, (WPARAM)client, MAKELPARAM(app, top),
                        SMTO_ABORTIFHUNG, INITIATE_TIMEOUT_MS, &result);
    g_initiating = false;
    if (app)
        GlobalDeleteAtom(app);
    if (top)
        GlobalDeleteAtom(top);
    return client;
}

int ProgmanExecute(HWND client, HWND server, const char* command)
{
    size_t n = strlen(command) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, n);
    if (!block)
        return 0;
    char* p = (char*)GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return 0;
    }
    memcpy(p, command, n);
    GlobalUnlock(block);
    // Win32 DDE carries the block's handle as the whole lParam.
    if (PostMessageA(server, WM_DDE_EXECUTE, (WPARAM)client, (LPARAM)block))
        return 1;
    GlobalFree(block);
    return 0;
}

void ProgmanDisconnect(HWND client, HWND server)
{
    PostMessageA(server, WM_DDE_TERMINATE, (WPARAM)client, 0);
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Not ours to take: the message loop that owns the run must still see it.
            PostQuitMessage((int)msg.wParam);
            break;
        }
        if (Globals.ProgressDialog && IsWindow(Globals.ProgressDialog) &&
            IsDialogMessageA(Globals.ProgressDialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    Sleep(0);  // lets other programs run, as a yield did
}

// Pumps until the server's terminate has destroyed the client window, for a while at most;
// a client window still there afterwards is destroyed here. 1 when the server answered.
static int EndConversation(HWND client)
{
    DWORD start = GetTickCount();
    while (IsWindow(client)) {
        DWORD waited = GetTickCount() - start;
        if (waited >= TERMINATE_WAIT_MS)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, TERMINATE_WAIT_MS - waited, QS_ALLINPUT);
        PumpMessages();
    }
    int answered = !IsWindow(client);
    if (!answered)
        DestroyWindow(client);
    if (g_clientWindow == client) {
        g_clientWindow = nullptr;
        g_serverWindow = nullptr;
    }
    return answered;
}

void ProgmanAddPlannedItem(HWND mainWindow, const PlanAction& item)
{
    g_serverWindow = nullptr;
    if (!RegisterDdeClass(Globals.SetupInstance))
        return;
    // An item whose names cannot be written safely into the commands has none and is not
    // added at all: adding it to whatever group was last made current would be worse.
    PlanAction action = LoggedAction(PLAN_PROGMAN, {"", item.pass});
    action.group = item.group;
    action.commands = item.commands;
    if (item.commands.size() != PROGMAN_COMMAND_COUNT) {
        LogAction(action, "failed");
        return;
    }
    const std::vector<std::string>& commands = item.commands;

    char format[256], status[516];
    if (LoadLibraryString(IDS_ADDING_ICON, format, sizeof format)) {
        snprintf(status, sizeof status, format, item.title.c_str());
        SetStatusLine(status);
    }

    HWND client = ProgmanConnect(mainWindow, "PROGMAN", "PROGMAN");
    if (!client) {
        LogAction(action, "failed");
        return;
    }
    PumpMessages();
    if (!g_serverWindow) {
        // Nobody answered: no conversation to end, only the client window to dispose of.
        DestroyWindow(client);
        g_clientWindow = nullptr;
        LogAction(action, "failed");
        return;
    }
    // Done means the server answered every command (refusing some changes nothing: Program
    // Manager refuses commands that would change nothing) and then our terminate. It answers
    // in order, so its answers are all in by the time its terminate is.
    int sent = 0;
    g_acknowledged = 0;
    for (int i = 0; i < PROGMAN_COMMAND_COUNT && g_serverWindow; i++) {
        sent += ProgmanExecute(client, g_serverWindow, commands[i].c_str());
        PumpMessages();
    }
    if (g_serverWindow)
        ProgmanDisconnect(client, g_serverWindow);
    PumpMessages();
    int ended = EndConversation(client);
    int answered = sent == PROGMAN_COMMAND_COUNT && g_acknowledged == PROGMAN_COMMAND_COUNT;
    LogAction(action, answered && ended ? "done" : "failed");
}
