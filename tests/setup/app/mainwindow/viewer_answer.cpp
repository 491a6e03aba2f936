// A running viewer as setup sees it: a top-level window of class "QuorvinClass" that
// answers "OrvexQuorvinQueryHello" by sending "OrvexQuorvinResponseHello" to the window
// given in wParam. Prints "answered" for each answer; runs until closed.
#include <windows.h>

#include <cstdio>

static UINT Query, Response;

static LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == Query && Query) {
        SendMessageA((HWND)wParam, Response, 0, 0);
        printf("answered\n");
        fflush(stdout);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int main()
{
    Query = RegisterWindowMessageA("OrvexQuorvinQueryHello");
    Response = RegisterWindowMessageA("OrvexQuorvinResponseHello");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ViewerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuorvinClass";
    if (!RegisterClassA(&wc) ||
        !CreateWindowA("QuorvinClass", "Quorvin Reader", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                       nullptr, nullptr, wc.hInstance, nullptr))
        return 1;
    printf("ready\n");
    fflush(stdout);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}
