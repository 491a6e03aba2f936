// The viewer's ties to Windows: the document association in WIN.INI, the merge of the
// registration file into the registration database, and the unloading of the print
// driver's library before its files are replaced.
#pragma once

#include "port/file_port.h"
#include "setup/core/plan/plan.h"

// The association as the plan gives it (iniSection, key, value), logged in its pass; 0
// when WIN.INI was not written.
int WriteAssociation(const PlanAction& association);

// The patching of a new registration file under its temporary name (an OutputFinisher;
// context: the replacement text).
int PatchRegFinisher(PortHandle file, void* replacement);

// Merges directory\fileName (the installed .REG file) silently with the registration
// editor, patched first with the installation directory if it still holds the placeholder
// (a file kept from before; a new one is patched before it takes its name). 0 when the
// editor was started, 1 when anything failed.
int MergeRegFile(const char* fileName, const char* directory);

// Frees every loaded instance of the print driver's library "KRAVLIB".
void UnloadWriterLibrary();
