// Stand-in for the type manager's own installer (setup starts it as INSTALL.EXE -f
// [-lXXX] [/a]). It installs nothing. Its window, of class "TYX:Installer", shows the
// command line it was given and the result it will report (tyxinstaller_ids.h).
// "Finish" (button 1) sends the registered message "TYX:Install:Done" with that result as
// wParam to setup's main window, then closes; "Quit" (button 2) closes without a report.
//
// Options, anywhere on the command line: /r=N the result to report (default 0, success);
// /auto finishes by itself after one second.
#include "testbed/tyxinstaller/tyxinstaller_ids.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

enum {
    TIMER_AUTO = 1
};

static void Finish(HWND window)
{
    char text[16];
    GetDlgItemTextA(window, IDC_TYXINST_RESULT, text, sizeof text);
    if (HWND setup = FindWindowA("VR:Shell:Class", nullptr))
        SendMessageA(setup, RegisterWindowMessageA("TYX:Install:Done"), (WPARAM)atoi(text), 0);
    DestroyWindow(window);
}

static LRESULT CALLBACK InstallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_TYXINST_FINISH)
            Finish(window);
        else if (LOWORD(wParam) == IDC_TYXINST_QUIT)
            DestroyWindow(window);
        return 0;
    case WM_TIMER:
        KillTimer(window, TIMER_AUTO);
        Finish(window);
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    const char* commandLine = GetCommandLineA();
    const char* option = strstr(commandLine, "/r=");
    char result[16] = "0";
    if (option)
        wsprintfA(result, "%d", atoi(option + 3));

    WNDCLASSA wc = {};
    wc.lpfnWndProc = InstallerProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "TYX:Installer";
    if (!RegisterClassA(&wc))
        return 1;
    HWND window = CreateWindowA("TYX:Installer", "Orvex Tyx Installer",
                                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                CW_USEDEFAULT, 480, 160, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    CreateWindowA("STATIC", commandLine, WS_CHILD | WS_VISIBLE, 10, 10, 450, 40, window,
                  (HMENU)IDC_TYXINST_COMMAND_LINE, instance, nullptr);
    CreateWindowA("EDIT", result, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 60, 60, 22, window,
                  (HMENU)IDC_TYXINST_RESULT, instance, nullptr);
    CreateWindowA("BUTTON", "Finish", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 250, 60, 100, 26,
                  window, (HMENU)IDC_TYXINST_FINISH, instance, nullptr);
    CreateWindowA("BUTTON", "Quit", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 360, 60, 100, 26, window,
                  (HMENU)IDC_TYXINST_QUIT, instance, nullptr);
    ShowWindow(window, show);
    if (strstr(commandLine, "/auto"))
        SetTimer(window, TIMER_AUTO, 1000, nullptr);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
