// Program Manager items over DDE: setup is a client of Program Manager's command interface
// (application and topic "PROGMAN") and adds each item in a conversation of its own.
#pragma once

#include <windows.h>

#include "setup/core/plan/plan.h"
#include "setup/core/formats/progman_commands.h"

// The item as the plan describes it: its title (for the status line), group and commands
// (none when its names cannot be written into them), in the action's pass.
void ProgmanAddPlannedItem(HWND mainWindow, const PlanAction& item);

// One conversation: its client window (whose window data points here while it lasts), the
// server that answered the initiate, and how many commands the server has answered, yes
// or no.
struct DdeConversation {
    HWND client = nullptr;
    HWND server = nullptr;  // null when no server answered, or the conversation ended
    int acknowledged = 0;
    bool initiating = false;  // the initiate's broadcast is under way
};

// The parts of a conversation.
int RegisterDdeClass(HINSTANCE instance);
// Starts conversation with its own client window (returned; null when none could be made);
// conversation->server is then the server that answered.
HWND ProgmanConnect(DdeConversation* conversation, HWND mainWindow, const char* application,
                    const char* topic);
// 1 when the command was posted to the server.
int ProgmanExecute(HWND client, HWND server, const char* command);
void ProgmanDisconnect(HWND client, HWND server);
void PumpMessages();
LRESULT CALLBACK DDEWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
