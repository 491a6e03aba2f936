/*
 * Collects the user's name and organisation and stamps them into the installed program file.
 * AskPersonalization fills the record either from the run's answers or through the modal
 * DLGPERINSTALL. That dialog keeps the record in DWLP_USER so FieldsOf can find it, and copies the
 * edit texts back with CheckPersonalization. The stamping functions cut both texts to the dialog's
 * limit and hand them to StampMarkerFields, which uses the decompression work area as its buffer
 * and calls ShowStampProgress while it scans.
 */
#include "setup/install/personalization.h"

#include "langlib/d_person.h"
#include "setup/core/plan/log_record.h"
#include "setup/core/formats/marker_stamp.h"
#include "setup/core/formats/path_text.h"
#include "setup/install/copy_engine.h"
#include "setup/install/progress_dialog.h"
#include "setup/shell/messages.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstring>

// One less than the field size, leaving room for the terminator; it serves both as the edits'
// input limit and as the cut applied before stamping.
constexpr int PERSONALIZATION_TEXT_LENGTH = PERSONALIZATION_TEXT_SIZE - 1;

int AskPersonalization(PersonalizationFields* record)
{
    // Unattended, no dialog appears and the result is always 1. The log keeps the organisation as
    // answered, possibly empty, while the record gets the blank.
    if (Globals.Unattended) {
        // The answer file was checked for a name; an empty organisation is one blank, as
        // the dialog keeps it.
        memset(record, 0, sizeof *record);
        lstrcpynA(record->UserName, Globals.RunAnswers.name, sizeof record->UserName);
        lstrcpynA(record->Organisation,
                  Globals.RunAnswers.organisation[0] ? Globals.RunAnswers.organisation : " ",
                  sizeof record->Organisation);
        LogRecord answer("dialog");
        answer.text("dialog", "personalization").text("name", record->UserName);
        answer.text("organisation", Globals.RunAnswers.organisation);
        WriteLog(answer);
        return 1;
    }
    // Without the template the question counts as cancelled. The loaded copy stays locked during
    // the modal run and is freed afterwards.
    HGLOBAL copy = LoadDialogTemplate(Globals.LanguageLibrary, DLG_PERSONALIZE);
    if (!copy)
        return 0;
    HINSTANCE instance =
        Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->Instance : Globals.SetupInstance;
    HWND owner = Globals.CurrentSetupRecord ? Globals.CurrentSetupRecord->MainWindow : nullptr;
    INT_PTR result = DialogBoxIndirectParamA(instance, (LPCDLGTEMPLATEA)GlobalLock(copy), owner,
                                             DLGPERINSTALL, (LPARAM)record);
    GlobalUnlock(copy);
    GlobalFree(copy);
    RefreshAllWindows();
    // Only OK's EndDialog with 1 confirms. Cancel and Close give 0, a dialog that could not be
    // created gives -1, and both are returned as 0.
    return result == 1;
}

int CheckPersonalization(HWND dialog, PersonalizationFields* record)
{
    char text[PERSONALIZATION_TEXT_SIZE];
    GetDlgItemTextA(dialog, IDC_PERSON_NAME, text, sizeof text);
    // On refusal the edit gets back the name last accepted into the record, fully selected, and 0
    // keeps the dialog open; the message appears only if its text loads.
    if (!text[0]) {
        char message[768], caption[128];
        if (LoadMessageLines(IDS_NAME_NEEDED, message, sizeof message)) {
            LoadLibraryString(IDS_CAPTION, caption, sizeof caption);
            SetupMessageBox(dialog, IDS_NAME_NEEDED, message, caption,
                            MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
        }
        HWND edit = GetDlgItem(dialog, IDC_PERSON_NAME);
        SetWindowTextA(edit, record->UserName);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        SetFocus(edit);
        return 0;
    }
    // Both texts pass through one buffer of the field size, so neither can exceed its field even
    // if the edit held more.
    lstrcpynA(record->UserName, text, sizeof record->UserName);
    GetDlgItemTextA(dialog, IDC_PERSON_ORG, text, sizeof text);
    lstrcpynA(record->Organisation, text[0] ? text : " ", sizeof record->Organisation);
    return 1;
}

// The record that the dialog fills: its creation parameter, kept with the dialog.
static PersonalizationFields* FieldsOf(HWND dialog)
{
    return (PersonalizationFields*)GetWindowLongPtrA(dialog, DWLP_USER);
}

// The pointer is stored first so every later message finds it through FieldsOf. The record is then
// cleared, so both edits start empty whatever it held.
static void OnInitDialog(HWND dialog, PersonalizationFields* fields)
{
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)fields);
    SendDlgItemMessageA(dialog, IDC_PERSON_NAME, EM_LIMITTEXT, PERSONALIZATION_TEXT_LENGTH, 0);
    SendDlgItemMessageA(dialog, IDC_PERSON_ORG, EM_LIMITTEXT, PERSONALIZATION_TEXT_LENGTH, 0);
    if (fields) {
        memset(fields, 0, sizeof *fields);
        SetDlgItemTextA(dialog, IDC_PERSON_NAME, fields->UserName);
        SetDlgItemTextA(dialog, IDC_PERSON_ORG, fields->Organisation);
    }
    char prompt[768];
    if (LoadMessageLines(IDS_PERSONALIZATION_PROMPT, prompt, sizeof prompt))
        SetDlgItemTextA(dialog, IDC_PERSON_PROMPT, prompt);
    CenterWindow(dialog, FALSE);
}

INT_PTR CALLBACK DLGPERINSTALL(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    PersonalizationFields* fields = FieldsOf(dialog);
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog, (PersonalizationFields*)lParam); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PERSON_CANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        // Enter triggers OK too. With the focus in another control, the second check copies the
        // texts again before the dialog ends with 1. A null record makes OK do nothing.
        if (LOWORD(wParam) == IDC_PERSON_OK && fields) {
            if (!CheckPersonalization(dialog, fields))
                return TRUE;
            // Enter in the name field only moves on to the organisation.
            if (GetFocus() == GetDlgItem(dialog, IDC_PERSON_NAME)) {
                SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dialog, IDC_PERSON_ORG),
                             TRUE);
                return TRUE;
            }
            if (CheckPersonalization(dialog, fields))
                EndDialog(dialog, 1);
            return TRUE;
        }
        return FALSE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command internally, so they are masked off
        // before the comparison; closing counts as cancel.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// The status line while the file is scanned: string 298, a blank and a turning symbol.
struct StampProgress {
    char title[80];
    int symbol;
};

// Starting from 2 as StampPersonalizationFile sets it, successive calls show /, -, \, | and then /
// again, wrapping through the modulo.
static void ShowStampProgress(void* context)
{
    static const char* const kSymbols[] = {"\\", "|", "/", "-"};
    StampProgress* progress = (StampProgress*)context;
    char line[96];
    snprintf(line, sizeof line, "%s %s", progress->title, kSymbols[progress->symbol]);
    SetStatusLine(line);
    progress->symbol = (progress->symbol + 1) % 4;
}

int StampPersonalizationFile(PortHandle file, const PersonalizationFields* record)
{
    StampProgress progress;
    LoadLibraryString(IDS_PERSONALIZING, progress.title, sizeof progress.title);
    progress.symbol = 2;
    SetStatusLine(progress.title);
    // Without the work area nothing is read and the result is 0, which the finisher accepts like a
    // file without a marker.
    if (!Globals.DecompressWorkArea)
        return 0;

    // The record's texts are cut to the 28 characters the dialog allows, so they can never
    // spill beyond their field.
    char name[MARKER_FIELD_SIZE], organisation[MARKER_FIELD_SIZE];
    PadMarkerField(record->UserName, PERSONALIZATION_TEXT_LENGTH, name);
    PadMarkerField(record->Organisation, PERSONALIZATION_TEXT_LENGTH, organisation);
    return StampMarkerFields(file, (uint8_t*)Globals.DecompressWorkArea, name, organisation,
                             ShowStampProgress, &progress);
}

// A program without a marker stays as installed; only a failed read or write fails the file.
int StampPersonalizationFinisher(PortHandle file, void* record)
{
    // Example: 2 or 0 fields written give 1; -1 gives 0.
    return StampPersonalizationFile(file, (const PersonalizationFields*)record) >= 0;
}

int StampPersonalization(const char* destination, const char* fileName,
                         const PersonalizationFields* record)
{
    char directory[COPY_PATH_SIZE], path[COPY_PATH_SIZE];
    // A destination that does not resolve or a refused join gives 0, the same result as a file
    // without a marker.
    if (!ResolveDestination(destination, directory))
        return 0;
    if (!JoinPath(path, sizeof path, directory, fileName, JOIN_REFUSE))
        return 0;

    PortHandle file = PortOpenReadWrite(path);
    if (file == PORT_NO_HANDLE)
        return 0;
    int stamped = StampPersonalizationFile(file, record);
    PortClose(file);
    return stamped;
}
