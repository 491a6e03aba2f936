// The installation run of the viewer product: destination, personalization, progress
// dialog, then the selected sections of the install script in two passes, with the
// Program Manager items, the document association and the type manager's step.
#pragma once

struct SetupRecord;

// Called once by the main window. 1 when both passes ran to their end; 0 when the user
// declined a dialog or cancelled, or a step failed (it has shown its message).
int RunInstallation(SetupRecord* record);
