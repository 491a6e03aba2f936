// The viewer program that setup installs, as far as setup is concerned: a top-level
// window of class "QuorvinClass" that answers "OrvexQuorvinQueryHello" by sending
// "OrvexQuorvinResponseHello" to the window given in wParam, and a program file that
// carries the two personalization fields, which its window shows (viewer_ids.h, trailing
// blanks dropped). Prints "ready" once the window exists and "answered" after
// each answer.
#include "testbed/viewer/viewer_ids.h"

#include <windows.h>

#include <cstdio>

enum {
    FIELD_SIZE = 40
};

// The fields setup stamps: "(" and 40 marker characters each. Read through volatile so
// that the compiler keeps them as data and never folds what the window shows into
// constants; setup rewrites these bytes in the installed file.
static const volatile char kNameField[FIELD_SIZE + 2] = "(USERUSERUSERUSERUSERUSERUSERUSERUSERUSER";
static const volatile char kOrganisationField[FIELD_SIZE + 2] =
    "(CORPCORPCORPCORPCORPCORPCORPCORPCORPCORP";

static UINT Query, Response;

static void FieldText(const volatile char* field, char* out)
{
    for (int i = 0; i < FIELD_SIZE; i++)
        out[i] = field[i + 1];
    int n = FIELD_SIZE;
    while (n > 0 && out[n - 1] == ' ')
        n--;
    out[n] = '\0';
}

static LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == Query && Query) {
        SendMessageA((HWND)wParam, Response, 0, 0);
        printf("answered\n");
        fflush(stdout);
        return 0;
    }
    switch (message) {
    case WM_CREATE: {
        HINSTANCE instance = ((CREATESTRUCTA*)lParam)->hInstance;
        char name[FIELD_SIZE + 1], organisation[FIELD_SIZE + 1];
        FieldText(kNameField, name);
        FieldText(kOrganisationField, organisation);
        CreateWindowA("STATIC", "Registered to:", WS_CHILD | WS_VISIBLE, 10, 10, 300, 18, window,
                      nullptr, instance, nullptr);
        CreateWindowA("STATIC", name, WS_CHILD | WS_VISIBLE, 20, 32, 300, 18, window,
                      (HMENU)IDC_VIEWER_NAME, instance, nullptr);
        CreateWindowA("STATIC", organisation, WS_CHILD | WS_VISIBLE, 20, 54, 300, 18, window,
                      (HMENU)IDC_VIEWER_ORGANISATION, instance, nullptr);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    Query = RegisterWindowMessageA("OrvexQuorvinQueryHello");
    Response = RegisterWindowMessageA("OrvexQuorvinResponseHello");
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ViewerProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = "QuorvinClass";
    if (!RegisterClassA(&wc))
        return 1;
    HWND window =
        CreateWindowA("QuorvinClass", "Quorvin Reader", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, 360, 130, nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    printf("ready\n");
    fflush(stdout);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
