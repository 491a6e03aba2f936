#include "setup/sysint/progman_dde.h"

#include "setup/core/resources/resource.h"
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

// A cache of the process: the client window class, registered once.
static bool DdeClassRegisteredCache;

int RegisterDdeClass(HINSTANCE instance)
{
    if (DdeClassRegisteredCache)
        return 1;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DDEWNDPROC;
    wc.hInstance = instance;
    wc.lpszClassName = DDE_CLASS;
    DdeClassRegisteredCache = RegisterClassA(&wc) != 0;
    return DdeClassRegisteredCache;
}

// The conversation a client window belongs to; null once it has ended.
static DdeConversation* ConversationOf(HWND window)
{
    return (DdeConversation*)GetWindowLongPtrA(window, GWLP_USERDATA);
}

// The client window leaves its conversation, which then knows no server.
static void EndClient(DdeConversation* conversation)
{
    if (conversation->client)
        SetWindowLongPtrA(conversation->client, GWLP_USERDATA, 0);
    conversation->client = nullptr;
    conversation->server = nullptr;
}

LRESULT CALLBACK DDEWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DdeConversation* conversation = ConversationOf(window);
    switch (message) {
    case WM_DDE_ACK:
        if (conversation && conversation->initiating) {
            // The answer to the initiate brings atoms of the server's that are ours to delete.
            GlobalDeleteAtom(LOWORD(lParam));
            GlobalDeleteAtom(HIWORD(lParam));
            conversation->server = (HWND)wParam;
        } else {
            // The answer to an execute hands the command block back, whatever its status.
            if (conversation)
                conversation->acknowledged++;
            UINT_PTR status, commands;
            if (UnpackDDElParam(WM_DDE_ACK, lParam, &status, &commands)) {
                if (commands)
                    GlobalFree((HGLOBAL)commands);
                FreeDDElParam(WM_DDE_ACK, lParam);
            }
        }
        return 0;
    case WM_DDE_TERMINATE:
        // Only the window's own conversation ends; a late terminate to an earlier client
        // finds none.
        if (conversation)
            EndClient(conversation);
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND ProgmanConnect(DdeConversation* conversation, HWND mainWindow, const char* application,
                    const char* topic)
{
    *conversation = DdeConversation{};
    HINSTANCE instance = (HINSTANCE)GetWindowLongPtrA(mainWindow, GWLP_HINSTANCE);
    HWND client = CreateWindowA(DDE_CLASS, "ClientDDE", WS_CHILD, 0, 0, 0, 0, mainWindow, nullptr,
                                instance, nullptr);
    if (!client)
        return nullptr;
    conversation->client = client;
    SetWindowLongPtrA(client, GWLP_USERDATA, (LONG_PTR)conversation);
    ATOM app = *application ? GlobalAddAtomA(application) : 0;
    ATOM top = *topic ? GlobalAddAtomA(topic) : 0;
    conversation->initiating = true;
    DWORD_PTR result;
    SendMessageTimeoutA(HWND_BROADCAST, WM_DDE_INITIATE, (WPARAM)client, MAKELPARAM(app, top),
                        SMTO_ABORTIFHUNG, INITIATE_TIMEOUT_MS, &result);
    conversation->initiating = false;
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
static int EndConversation(DdeConversation* conversation, HWND client)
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
    if (!answered) {
        EndClient(conversation);
        DestroyWindow(client);
    }
    return answered;
}

void ProgmanAddPlannedItem(HWND mainWindow, const PlanAction& item)
{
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

    DdeConversation conversation;
    HWND client = ProgmanConnect(&conversation, mainWindow, "PROGMAN", "PROGMAN");
    if (!client) {
        LogAction(action, "failed");
        return;
    }
    PumpMessages();
    if (!conversation.server) {
        // Nobody answered: no conversation to end, only the client window to dispose of.
        EndClient(&conversation);
        DestroyWindow(client);
        LogAction(action, "failed");
        return;
    }
    // Done means the server answered every command (refusing some changes nothing: Program
    // Manager refuses commands that would change nothing) and then our terminate. It answers
    // in order, so its answers are all in by the time its terminate is.
    int sent = 0;
    for (int i = 0; i < PROGMAN_COMMAND_COUNT && conversation.server; i++) {
        sent += ProgmanExecute(client, conversation.server, commands[i].c_str());
        PumpMessages();
    }
    if (conversation.server)
        ProgmanDisconnect(client, conversation.server);
    PumpMessages();
    int ended = EndConversation(&conversation, client);
    int answered =
        sent == PROGMAN_COMMAND_COUNT && conversation.acknowledged == PROGMAN_COMMAND_COUNT;
    LogAction(action, answered && ended ? "done" : "failed");
}
