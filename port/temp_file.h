// Temporary files for writes that replace a file: made in the target's folder (so the
// rename that puts the new file in place stays on one drive and is one step), created
// exclusively under a fresh name of the form "~QVxxxx.TMP" (four hexadecimal digits), never
// by truncating or through a link. Names of that form belong to these writes; a run that
// was killed leaves them behind, and the first temporary file that a run makes in the folder
// removes them first. On Windows a file still open (a write of another run in progress)
// cannot be deleted, so only abandoned ones go.
#pragma once

#include "port/file_port.h"

#include <cstddef>

// How every such name begins: an installation's or an undo's record writes it ahead in its
// run's header, so that a later run knows what a killed one left.
constexpr char TEMP_FILE_START[] = "~QV";

// The folder of `target` up to its last separator ("" when there is none), into out.
// 0 when it does not fit.
int TempFolderOf(const char* target, char* out, size_t size);

// Whether `name` (no folder) has the form of a temporary file name, in any letter case.
bool IsTempFileName(const char* name);

// Removes the stale temporary files in `folder`; returns how many went.
int RemoveStaleTempFiles(const char* folder);

// A fresh temporary file beside `target`, open for reading and writing; its path goes to
// temp (size bytes). PORT_NO_HANDLE when none could be made (folder missing or full, path
// too long). The folder's stale temporary files go first, once per folder and run.
PortHandle CreateTempBeside(const char* target, char* temp, size_t size);

// Makes the next CreateTempBeside in every folder sweep it again, as at a run's start.
void ForgetSweptFolders();
