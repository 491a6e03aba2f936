// A stand-in Program Manager for the conversation tests: answers the initiate for
// application and topic PROGMAN, writes what it receives into a log, one line each
// ("INITIATE app,topic", "EXECUTE text", "TERMINATE"), acknowledges every command with
// the status it was given and answers the terminate. It ends on WM_CLOSE. With "leave" it
// ends the conversation itself after answering the first command and then answers nothing,
// as a server that goes away does.
//
//   dde_recorder LOG STATUS [leave]     (STATUS: 0x8000 accepted, 0 refused)
#include <windows.h>

#include <dde.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static FILE* g_log;
static WORD g_status;
static bool g_leave, g_left;

static void Log(const char* what, const char* text)
{
    fprintf(g_log, "%s%s%s\n", what, *text ? " " : "", text);
    fflush(g_log);
}

static bool IsProgman(ATOM atom, char* name, int size)
{
    name[0] = '\0';
    if (atom == 0)
        return true;  // any application or topic
    // Atoms keep the letter case of whoever added the name first.
    GlobalGetAtomNameA(atom, name, size);
    CharUpperA(name);
    return lstrcmpA(name, "PROGMAN") == 0;
}

static LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DDE_INITIATE: {
        char app[64], topic[64], both[130];
        if (IsProgman(LOWORD(lParam), app, sizeof app) &&
            IsProgman(HIWORD(lParam), topic, sizeof topic)) {
            snprintf(both, sizeof both, "%s,%s", app, topic);
            Log("INITIATE", both);
            SendMessageA((HWND)wParam, WM_DDE_ACK, (WPARAM)window,
                         MAKELPARAM(GlobalAddAtomA("PROGMAN"), GlobalAddAtomA("PROGMAN")));
        }
        return 0;
    }
    case WM_DDE_EXECUTE: {
        HGLOBAL commands = (HGLOBAL)lParam;
        const char* text = (const char*)GlobalLock(commands);
        Log("EXECUTE", text ? text : "<unreadable>");
        if (text)
            GlobalUnlock(commands);
        if (g_left)
            return 0;
        PostMessageA((HWND)wParam, WM_DDE_ACK, (WPARAM)window,
                     PackDDElParam(WM_DDE_ACK, g_status, (UINT_PTR)commands));
        if (g_leave) {
            Log("LEAVE", "");
            PostMessageA((HWND)wParam, WM_DDE_TERMINATE, (WPARAM)window, 0);
            g_left = true;
        }
        return 0;
    }
    case WM_DDE_TERMINATE:
        Log("TERMINATE", "");
        if (!g_left)
            PostMessageA((HWND)wParam, WM_DDE_TERMINATE, (WPARAM)window, 0);
        return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "leave") == 0))
        return 2;
    g_leave = argc == 4;
    g_log = fopen(argv[1], "w");
    if (!g_log)
        return 3;
    g_status = (WORD)strtoul(argv[2], nullptr, 0);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuorvinDdeRecorder";
    RegisterClassA(&wc);
    if (!CreateWindowA(wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                       nullptr))
        return 4;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    fclose(g_log);
    return 0;
}
