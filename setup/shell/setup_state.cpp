#include "setup/shell/setup_state.h"

HINSTANCE SetupInstance;
HMODULE LanguageLibrary;
int16_t RebootState;
char SourceDirectory[260];
int16_t LanguageNumber;
int16_t AdminInstall;
int16_t WindowsOnNetwork;
int16_t SystemDirWritable;
int16_t AdminNetworkInstall;
int16_t NetworkNodeInstall;
int16_t LanguageCancelled;

void* DecompressWorkArea;
int16_t InstallSucceeded;
int16_t RebootAllowed = 1;
int16_t TyxRequested;

UINT ViewerQueryMessage;
UINT ViewerResponseMessage;

char InstallProduct[80];
char InstallMarket[80];
char InstallViewerVersion[80];

char SystemDirectory[260];
char WindowsDirectory[260];
char SetupDirectory[260];
char DestinationDirectory[260];

HWND ProgressDialog;
int16_t CancelRequested;

SetupRecord* CurrentSetupRecord;

char PfbDirectory[260];
char PfmDirectory[260];

char ProgramGroupName[64];

uint8_t ComponentSelection;
PersonalizationFields PersonalizationRecord;
