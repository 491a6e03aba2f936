// The viewer's ties to Windows: the document association in WIN.INI, the merge of the
// registration file into the registration database, and the unloading of the print
// driver's library before its files are replaced.
#pragma once

// WIN.INI [Extensions] PDF= the viewer's program and "^.PDF".
void AssociateDocumentExtension();

// Patches directory\fileName (the installed .REG file) with the installation directory
// and merges it silently with the registration editor. 0 when the editor was started,
// 1 when anything failed.
int MergeRegFile(const char* fileName, const char* directory);

// Frees every loaded instance of the print driver's library "KRAVLIB".
void UnloadWriterLibrary();
