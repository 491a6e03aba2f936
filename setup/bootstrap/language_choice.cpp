// The language dialog; see language_choice.h.
#include "setup/bootstrap/language_choice.h"

#include "setup/core/resources/resource.h"
#include "setup/core/formats/script.h"
#include "setup/shell/messages.h"
#include "setup/shell/setup_state.h"

#include <cstdlib>
#include <cstring>

// The instance whose strings the dialog shows, kept from its creation parameter.
static HINSTANCE DialogInstance;

// The dialog's creation parameter.
struct LanguageDialogData {
    // Copied into DialogInstance at WM_INITDIALOG, before any string is loaded from its table.
    HINSTANCE instance;
    // Path handed to ProfileScriptReader when the list is filled.
    const char* script;
};

int ChooseLanguage(HINSTANCE instance, const char* script)
{
    // data lives on this frame for the whole modal DialogBoxParamA call, so the pointer passed as
    // lParam is still valid when WM_INITDIALOG reads it.
    LanguageDialogData data = {instance, script};
    INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_LANGUAGE), nullptr, DLGLANGUAGE,
                                     (LPARAM)&data);
    // DialogBoxParamA gives -1 when the dialog cannot be created; that becomes 0, the same as
    // Cancel, while the EndDialog values 1 and 0 pass through unchanged.
    return result == -1 ? 0 : (int)result;
}

int DefaultLanguageNumber()
{
    char id[255];
    // "enu" is used when WIN.INI has no sLanguage key, and LanguageNumberFromWindowsId maps
    // whatever id results.
    GetProfileStringA("intl", "sLanguage", "enu", id, sizeof id);
    return LanguageNumberFromWindowsId(id);
}

int FillLanguageList(HWND dialog, const char* script)
{
    ScriptReader reader = ProfileScriptReader(script);
    int numbers[32];
    // At most 32 numbers are taken; count is both the number of entries added and the return
    // value.
    int count = ScriptOfferedLanguages(&reader, numbers, 32);
    HWND list = GetDlgItem(dialog, IDC_LANGUAGE_LIST);
    for (int i = 0; i < count; i++) {
        char name[256];
        // A display name that cannot be loaded still gets an entry, with empty text.
        if (LoadStringA(DialogInstance, LanguageDisplayString(numbers[i]), name, sizeof name) <= 0)
            name[0] = '\0';
        LRESULT index = SendMessageA(list, CB_ADDSTRING, 0, (LPARAM)name);
        // Only the entry for the current LanguageNumber, set from WIN.INI just before, is
        // selected; a negative CB_ADDSTRING result is an error and selects nothing.
        if (numbers[i] == Globals.LanguageNumber && index >= 0)
            SendMessageA(list, CB_SETCURSEL, (WPARAM)index, 0);
    }
    return count;
}

int LanguageNumberFromName(const char* name)
{
    char text[256];
    int count = 0;
    // The count comes from the string table and is also capped by LANGUAGE_DISPLAY_COUNT; a name
    // matching the third string (k = 2) gives LanguageDisplayOrder[2].
    if (LoadStringA(DialogInstance, IDS_LANGUAGE_NAME_COUNT, text, sizeof text) > 0)
        count = atoi(text);
    for (int k = 0; k < count && k < LANGUAGE_DISPLAY_COUNT; k++) {
        if (LoadStringA(DialogInstance, IDS_LANGUAGE_NAME_FIRST + k, text, sizeof text) > 0 &&
            strcmp(name, text) == 0)
            return LanguageDisplayOrder[k];
    }
    // No match, including the empty name left by a failed CB_GETLBTEXT, gives language 1.
    return 1;
}

static void SetFromString(HWND window, UINT number)
{
    char text[256];
    // A failed load clears the window text instead of leaving the old caption.
    if (LoadStringA(DialogInstance, number, text, sizeof text) <= 0)
        text[0] = '\0';
    SetWindowTextA(window, text);
}

void ApplyDialogLanguage(HWND dialog)
{
    // Each caption ID is a base plus the language number, so language 2 reads
    // IDS_LANGUAGE_TITLE_BASE + 2 and the matching prompt and button IDs.
    int a = Globals.LanguageNumber;
    SetFromString(dialog, IDS_LANGUAGE_TITLE_BASE + a);
    SetFromString(GetDlgItem(dialog, IDC_LANGUAGE_PROMPT), IDS_LANGUAGE_PROMPT_BASE + a);
    SetFromString(GetDlgItem(dialog, IDOK), IDS_LANGUAGE_OK_BASE + a);
    SetFromString(GetDlgItem(dialog, IDCANCEL), IDS_LANGUAGE_CANCEL_BASE + a);
}

INT_PTR CALLBACK DLGLANGUAGE(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const LanguageDialogData* data = (const LanguageDialogData*)lParam;
        DialogInstance = data->instance;
        // Set before the list is filled, so FillLanguageList can preselect this language.
        Globals.LanguageNumber = (int16_t)DefaultLanguageNumber();
        CenterWindow(dialog, FALSE);
        if (FillLanguageList(dialog, data->script) == 1) {
            // One language only: nothing to choose, and it counts as language 1.
            Globals.LanguageNumber = 1;
            EndDialog(dialog, 1);
            return TRUE;
        }
        // With more than one language, the captions start in the WIN.INI default's language.
        ApplyDialogLanguage(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, 1); return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            // EndDialog only marks the dialog to close, so this assignment still runs before the
            // dialog ends.
            Globals.LanguageCancelled = 1;
            return TRUE;
        case IDC_LANGUAGE_LIST:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                // The selection's own text: during the notification the box may still
                // show the previous one.
                HWND list = (HWND)lParam;
                char name[256] = "";
                LRESULT index = SendMessageA(list, CB_GETCURSEL, 0, 0);
                // Text is copied only when shorter than the 256-byte buffer; otherwise name stays
                // "" and maps to language 1.
                if (index >= 0 && SendMessageA(list, CB_GETLBTEXTLEN, (WPARAM)index, 0) < 256)
                    SendMessageA(list, CB_GETLBTEXT, (WPARAM)index, (LPARAM)name);
                Globals.LanguageNumber = (int16_t)LanguageNumberFromName(name);
                ApplyDialogLanguage(dialog);
            }
            return TRUE;
        }
        break;
    }
    // FALSE hands unhandled messages to the default dialog processing.
    return FALSE;
}
