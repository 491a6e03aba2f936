// The "Banner" control: shows the language library's picture "kelInstBmp" centred in the
// control (cropped when the control is smaller).
#pragma once

#include <windows.h>

LRESULT CALLBACK BANNERPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void DrawBanner(HDC dc, const SHORT* size);  // size: client width, height
ATOM RegisterBannerClass(HINSTANCE instance);
