// Program Manager items over DDE: setup is a client of Program Manager's command interface
// (application and topic "PROGMAN") and adds each item in a conversation of its own.
#pragma once

#include <windows.h>

#include "setup/core/plan.h"
#include "setup/core/progman_commands.h"

// The item as the plan describes it: its title (for the status line), group and commands
// (none when its names cannot be written into them), in the action's pass.
void ProgmanAddPlannedItem(HWND mainWindow, const PlanAction& item);

// The parts of a conversation.
int RegisterDdeClass(HINSTANCE instance);
HWND ProgmanConnect(HWND mainWindow, const char* application, const char* topic);
// 1 when the command was posted to the server.
int ProgmanExecute(HWND client, HWND server, const char* command);
void ProgmanDisconnect(HWND client, HWND server);
void PumpMessages();
LRESULT CALLBACK DDEWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The server window of the conversation under way; 0 when no server is known.
HWND ProgmanServerWindow();
