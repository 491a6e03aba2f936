#include "setup/install/destination_dialog.h"

#include "langlib/d_vtinst.h"
#include "setup/core/plan/install_rules.h"
#include "setup/core/resources/language_table.h"
#include "setup/core/plan/log_record.h"
#include "setup/install/copy_engine.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstring>

// Controls that older templates carried for further components; hidden when present.
static const int kRetiredControls[] = {206, 201, 220, 204};

static void ReadOption(const char* key, char* buffer, int size)
{
    char path[260];
    GetScriptPath(path);
    GetPrivateProfileStringA(SCRIPT_OPTIONS, key, "", buffer, (DWORD)size, path);
}

void DefaultDestinationDrive(char* buffer, int size)
{
    if (size <= 0)
        return;
    ReadOption("DefAppDiskDrive", buffer, size);
    if (!buffer[0] && size >= 3)
        strcpy(buffer, "C:");
}

void DefaultDestinationDirectory(char* buffer, int size)
{
    if (size <= 0)
        return;
    ReadOption("DefAppDir", buffer, size);
    if (!buffer[0])
        LoadLibraryString(IDS_DEFAULT_DIRECTORY, buffer, size);
}

void DefaultDestinationText(char* buffer, int size)
{
    char drive[256], directory[256];
    DefaultDestinationDrive(drive, sizeof drive);
    DefaultDestinationDirectory(directory, sizeof directory);
    ComposeDefaultDestination(drive, directory, buffer, (size_t)size);
}

void ComputeSectionSizes()
{
    char path[260];
    GetScriptPath(path);
    ScriptReader reader = ProfileScriptReader(path);
    ComputeSectionSizesFrom(&reader, InstalledLanguageName(Globals.LanguageNumber),
                            InstallRun.SectionKilobytes);
}

int32_t RequiredKilobytes()
{
    return RequiredKilobytesFor(Globals.ComponentSelection, InstallRun.SectionKilobytes);
}

void MakeAbsolutePath(char* path)
{
    const char* directory = DestinationDriveLetter(path) ? path + 2 : path;
    if (directory[0] == '\\')
        return;
    // GetFullPathName completes "D:NAME" with D's current directory and "NAME" with the
    // current drive's, which is the completion wanted here.
    char full[260];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n > 0 && n < sizeof full)
        strcpy(path, full);
}

int DriveFreeKilobytes(char letter, int64_t* kilobytes)
{
    char root[4] = {letter, ':', '\\', '\0'};
    ULARGE_INTEGER available, total, free;
    if (!DestinationDriveLetter(root) || !GetDiskFreeSpaceExA(root, &available, &total, &free))
        return 0;
    // 64 bits: today's drives hold more kilobytes than a 32-bit byte count could.
    *kilobytes = (int64_t)(available.QuadPart / 1024);
    return 1;
}

// The free-space figure; "" for a drive that cannot be queried, which the space check
// then reads as nothing free.
static void ShowFreeSpace(HWND dialog, const int64_t* kilobytes)
{
    char text[32] = "";
    if (kilobytes)
        snprintf(text, sizeof text, "%lld", (long long)*kilobytes);
    SetDlgItemTextA(dialog, IDC_DEST_FREE_KB, text);
}

static void ShowDefaultDestination(HWND dialog, int size)
{
    char text[260];
    DefaultDestinationText(text, size);
    SetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, text);
}

static void OnInitDialog(HWND dialog, SetupRecord* record)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)record);
    CenterWindow(dialog, FALSE);
    char text[260];
    LoadLibraryString(IDS_PRODUCT, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_DEST_PRODUCT, text);
    for (int id : kRetiredControls)
        if (HWND control = GetDlgItem(dialog, id)) {
            EnableWindow(control, FALSE);
            ShowWindow(control, SW_HIDE);
        }
    Globals.ComponentSelection = (uint8_t)DestinationDialogSelection(Globals.ComponentSelection);

    ComputeSectionSizes();
    snprintf(text, sizeof text, "%ld", (long)RequiredKilobytes());
    SetDlgItemTextA(dialog, IDC_DEST_REQUIRED_KB, text);

    ShowDefaultDestination(dialog, 256);
    GetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, text, sizeof text);
    // The script may give the drive in lower case; it names the same drive.
    InstallRun.FreeSpaceDrive =
        DestinationDriveLetter(text) ? DestinationDriveLetter(text) : text[0];
    int64_t kilobytes;
    ShowFreeSpace(dialog,
                  DriveFreeKilobytes(InstallRun.FreeSpaceDrive, &kilobytes) ? &kilobytes : nullptr);

    UINT caption = Globals.AdminNetworkInstall  ? IDS_CAPTION_ADMIN
                   : Globals.NetworkNodeInstall ? IDS_CAPTION_NODE
                                                : 0;
    if (caption && LoadLibraryString(caption, text, sizeof text))
        SetWindowTextA(dialog, text);
}

static void OnDestinationChanged(HWND dialog)
{
    char text[260];
    GetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, text, sizeof text);
    char letter = DestinationDriveLetter(text);
    if (!letter || letter == InstallRun.FreeSpaceDrive)
        return;
    int64_t kilobytes;
    if (DriveFreeKilobytes(letter, &kilobytes)) {
        ShowFreeSpace(dialog, &kilobytes);
        InstallRun.FreeSpaceDrive = letter;
    }
}

// Back to the default text, selected, with the focus on it, after a path that will not do.
// Without a dialog (an unattended run) only the message remains.
static void RefuseDestination(HWND dialog)
{
    ShowMessage(IDS_BAD_DESTINATION);
    if (!dialog)
        return;
    ShowDefaultDestination(dialog, 260);
    HWND edit = GetDlgItem(dialog, IDC_DEST_DIRECTORY);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
}

// The space question; 1 when the user goes on.
static int AcceptShortSpace(HWND dialog)
{
    char text[768], caption[128];
    if (!LoadMessageLines(IDS_SPACE_QUESTION, text, sizeof text))
        return 1;  // no question to ask
    LoadLibraryString(IDS_LIBRARY_CAPTION, caption, sizeof caption);
    // The space question belongs to the main window of the record the dialog was given
    // (its creation parameter); unattended there is no dialog.
    SetupRecord* record = dialog ? (SetupRecord*)GetWindowLongPtrA(dialog, DWLP_USER) : nullptr;
    HWND owner = record ? record->MainWindow : dialog;
    // Unattended, the question ends the run before any file is copied.
    return SetupMessageBox(owner, IDS_SPACE_QUESTION, text, caption,
                           MB_OKCANCEL | MB_ICONINFORMATION | MB_SYSTEMMODAL, IDCANCEL) == IDOK;
}

// How much of the full directory path already exists: the length of its longest leading
// part that does (at least the drive's root).
static size_t ExistingPartLength(const char* path)
{
    char part[260];
    lstrcpynA(part, path, sizeof part);
    while (PortGetAttributes(part) < 0) {
        char* slash = strrchr(part, '\\');
        if (!slash || slash <= part + 2)
            return 3;  // "X:\"
        *slash = '\0';
    }
    return strlen(part);
}

void RemoveMadeDirectories(const char* path, size_t kept)
{
    char part[260];
    lstrcpynA(part, path, sizeof part);
    while (strlen(part) > kept) {
        RemoveDirectoryA(part);
        char* slash = strrchr(part, '\\');
        if (!slash)
            break;
        *slash = '\0';
    }
}

// The destination text checked, its directory made and stored as DestinationDirectory, and
// the space figures compared: 1 when the installation may go on.
static int AcceptDestination(HWND dialog, const char* text, int64_t requiredKb, int64_t freeKb)
{
    if (!text[0]) {
        ShowMessage(IDS_EMPTY_DESTINATION);
        return 0;
    }
    // The parse makes the path full; the typed text must then name a directory that can
    // be made on a drive, not a device, a wildcard or a name Windows would change.
    char path[260];
    DWORD n = GetFullPathNameA(text, sizeof path, path, nullptr);
    if (n == 0 || n >= sizeof path || !IsUsableDestination(path)) {
        RefuseDestination(dialog);
        return 0;
    }
    MakeAbsolutePath(path);
    size_t length = strlen(path);
    if (length > 3 && path[length - 1] == '\\')
        path[length - 1] = '\0';  // "C:\QUORREAD\" is C:\QUORREAD; the root keeps its backslash

    size_t existing = ExistingPartLength(path);
    if ((Globals.ComponentSelection &
         (COMPONENT_VIEWER | COMPONENT_SAMPLE_ART | COMPONENT_SEARCH)) &&
        !CreateDirectoryPath(path, 1)) {
        ShowMessage(IDS_BAD_DESTINATION);
        return 0;
    }
    // Paths stay in the Windows character set throughout, so there is nothing to convert.
    lstrcpynA(Globals.DestinationDirectory, path, sizeof Globals.DestinationDirectory);
    Globals.DestinationExistingLength = (int16_t)(existing < strlen(path) ? existing : 0);

    InstallRun.RequiredKb = requiredKb > INT32_MAX ? INT32_MAX : (int32_t)requiredKb;
    if (SpaceLooksShort(InstallRun.RequiredKb, freeKb) && !AcceptShortSpace(dialog)) {
        // Unattended, the question ends the run, which must leave nothing behind; a person
        // stays in the dialog with the directory made.
        if (Globals.Unattended)
            RemoveMadeDirectories(path, existing);
        return 0;
    }
    return 1;
}

// Installer: 1 when the dialog may end with the destination stored.
static int OnInstall(HWND dialog)
{
    char text[260], required[32], available[32];
    GetDlgItemTextA(dialog, IDC_DEST_DIRECTORY, text, sizeof text);
    GetDlgItemTextA(dialog, IDC_DEST_REQUIRED_KB, required, sizeof required);
    GetDlgItemTextA(dialog, IDC_DEST_FREE_KB, available, sizeof available);
    return AcceptDestination(dialog, text, ReadKilobytes(required), ReadKilobytes(available));
}

// The dialog's work without the dialog: the components and the directory of the answer
// file (or the defaults the dialog shows), the same checks and the same space question.
static int AnsweredDestination()
{
    Globals.ComponentSelection =
        Globals.RunAnswers.componentsGiven
            ? Globals.RunAnswers.components
            : (uint8_t)DestinationDialogSelection(Globals.ComponentSelection);
    ComputeSectionSizes();
    char text[260];
    if (Globals.RunAnswers.destination[0])
        lstrcpynA(text, Globals.RunAnswers.destination, sizeof text);
    else
        DefaultDestinationText(text, 256);
    InstallRun.FreeSpaceDrive =
        DestinationDriveLetter(text) ? DestinationDriveLetter(text) : text[0];
    int64_t kilobytes = 0;  // a drive that cannot be queried shows nothing free
    DriveFreeKilobytes(InstallRun.FreeSpaceDrive, &kilobytes);
    LogRecord record("dialog");
    record.text("dialog", "destination")
        .text("answer", text)
        .number("required_kb", RequiredKilobytes());
    record.number("free_kb", kilobytes);
    WriteLog(record);
    return AcceptDestination(nullptr, text, RequiredKilobytes(), kilobytes);
}

INT_PTR CALLBACK DLGVTINSTALL(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog, (SetupRecord*)lParam); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_DEST_DIRECTORY:
            if (HIWORD(wParam) == EN_CHANGE)
                OnDestinationChanged(dialog);
            return TRUE;
        case IDC_DEST_CANCEL: EndDialog(dialog, 0); return TRUE;
        case IDC_DEST_INSTALL:
            if (OnInstall(dialog))
                EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int AskDestination(SetupRecord* record)
{
    if (Globals.Unattended)
        return AnsweredDestination();
    HGLOBAL copy = LoadDialogTemplate(Globals.LanguageLibrary, DLG_DESTINATION);
    if (!copy)
        return 0;
    HINSTANCE instance = record ? record->Instance : Globals.SetupInstance;
    HWND owner = record ? record->MainWindow : nullptr;
    INT_PTR result = DialogBoxIndirectParamA(instance, (LPCDLGTEMPLATEA)GlobalLock(copy), owner,
                                             DLGVTINSTALL, (LPARAM)record);
    GlobalUnlock(copy);
    GlobalFree(copy);
    RefreshAllWindows();
    return result == 1;
}
