// The section installer: the entries of a section of the install script, each carried out
// as the plan lists it, and the section's title and progress around them.
#pragma once

#include <windows.h>

#include <cstdint>

#include "setup/core/plan/plan.h"
#include "setup/shell/unattended.h"  // LogContext

// A section's frame: its title in the status line and its GroupTotalBytes as the progress
// dialog's whole, then the bar full at its end.
void BeginSection(int sectionId, int pass, int32_t groupTotal);
void EndSection();

// The planned actions of a section; each is logged in log's section.
// A deletion (1: a failure does not stop the section).
int DeleteEntry(const PlanAction& action, const LogContext& log);
// A numbered file, stamped with the personalization when personalized; 0 after a failure.
int InstallSectionFile(const PlanAction& action, const LogContext& log);
// The registration file, patched with its directory; 0 after a failure (the directory
// refused is logged as the merge's failure).
int InstallRegistrationFile(const PlanAction& action, const LogContext& log);
// The registration file's merge; 0 when the registration editor did not start.
int MergeRegistrationFile(const PlanAction& action, const LogContext& log);
// An INI setting or (adds) a repeatable line; 0 when it was not written.
int InstallIniEntry(const PlanAction& action, const LogContext& log);

// The section's progress title (language string), as the progress dialog shows it.
UINT SectionTitleString(int sectionId);

// Deletes the normal files matching pattern (read-only ones too, hidden and system files
// not), each shown in the status line; 0 when none matched.
int DeleteMatchingFiles(const char* pattern);

// One setting; an empty value deletes the key.
int WriteIniEntry(const char* path, const char* section, const char* key, const char* value);
