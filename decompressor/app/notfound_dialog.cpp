// The File Not Found dialog: the engine could not open a volume and asks whether to try
// again, perhaps in another directory.
#include "decompressor/app/decompressor.h"
#include "decompressor/app/resource.h"
#include "decompressor/engine/archive.h"

// Keeps the directory part of a path: everything up to the last backslash or slash, or
// the drive ("c:") at the start when there is none. Blanks are ordinary in folder names.
static void CutToDirectory(char* path)
{
    char* end = path;
    if (path[0] && path[1] == ':')
        end = path + 2;
    for (char* p = end; *p; p++) {
        if (*p == '\\' || *p == '/')
            end = p + 1;
    }
    *end = '\0';
}

INT_PTR CALLBACK NOTFOUNDDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    char path[512];
    switch (message) {
    case WM_INITDIALOG:
        ArchiveGetPath(path, sizeof(path));
        SetDlgItemTextA(dialog, IDC_MISSING_PATH, path);
        CutToDirectory(path);
        SetDlgItemTextA(dialog, IDC_NEW_PATH, path);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            GetDlgItemTextA(dialog, IDC_NEW_PATH, path, sizeof(path));
            ArchiveSetDirectory(path);
            EndDialog(dialog, 1);
            break;
        case IDCANCEL: EndDialog(dialog, 0); break;
        }
        return TRUE;
    }
    return FALSE;
}
