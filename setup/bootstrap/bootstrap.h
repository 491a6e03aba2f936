// The one-file bootstrap: the first start from the distribution medium extracts the
// install script, asks for the language, installs that language's library into a
// temporary directory, copies the whole program file there and relaunches the copy.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "port/file_port.h"
#include "setup/core/payload.h"

// 1 when the copy was started, 0 on any failure (LanguageCancelled tells a cancelled
// language dialog apart). Uses SetupInstance and AdminInstall; the payload of the own
// file is read from a reader of its own, closed again before it returns.
int RunBootstrap();

// Copies count bytes of the payload's open member in 4096-byte pieces, like CopyFileData
// (setup/shell/file_data.h).
int CopyMemberData(PayloadReader* payload, PortHandle target, int32_t count);

// The preparing dialog (setup's own resource 102) shown while the bootstrap works.
INT_PTR CALLBACK DLGPREPARING(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void ClosePreparingDialog(HWND dialog, DLGPROC procedure, HGLOBAL templateBlock);

// Writes one language file of the script out of payload, quietly: the entry text's
// member from sourceDirectory into destinationDirectory (for "." and TEMP_DIR) or the
// Windows or system directory, under installedName. 1 or 0.
int ExtractForBootstrap(PayloadReader* payload, const char* installedName,
                        const char* destinationDirectory, const char* entryText,
                        const char* sourceDirectory);

// The destination path of the last file ExtractForBootstrap wrote; "" when none.
const char* BootstrapLastExtracted();

// The language library's file name, as the script's language entries install it.
constexpr char LANGUAGE_LIBRARY_NAME[] = "OQINLIB.DLL";

// For SETUP.EXE /u=: the language library of the installer's own payload, in the language
// UninstallLanguageNumber picks (recorded: the record's language, 0 when it names none),
// written quietly into folder (an empty folder of the caller's) and its path into path
// (260 characters). Nothing else of the script's language files is written, and nothing
// outside folder. 1 or 0; the payload is closed again.
int ExtractUninstallLanguage(int recorded, const char* folder, char* path);

// The install script's text out of the open payload of setup's own file (member the script's
// name, setup's string, below source: the directory of setup's file, with its backslash);
// false when there is none or it cannot be read.
bool ReadPayloadScript(PayloadReader* payload, const std::string& source, std::string* text);
