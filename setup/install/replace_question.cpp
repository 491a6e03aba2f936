/*
 * Asks whether an existing file is replaced or kept, showing both files' dates and sizes.
 * AskReplaceFile joins the question's lines from the language library and turns each time into
 * ctime-style local text through the same DOS-time rule that produced it. It then translates the
 * day and month names. Unattended runs take the answer from the run's answers and log it.
 * Otherwise DLGCONFLICT shows the ConflictTexts handed to it, and a recorded run notes the choice.
 */
#include "setup/install/replace_question.h"

#include "langlib/d_conf.h"
#include "setup/core/formats/dos_time.h"
#include "setup/core/plan/log_record.h"
#include "setup/shell/messages.h"
#include "setup/shell/unattended.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Days from 1970-01-01 to a civil date. The year is counted from March so the leap day falls last,
// and 400-year eras of 146097 days keep negative years right. Example: 2000-01-01 gives y 1999,
// era 4, yoe 399 and doy 306, so 584388 + 145635 + 99 - 3 + 306 - 719468 = 10957.
int64_t DaysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

struct Civil {
    int year, month, day, hour, minute, second, weekday;  // weekday 0 is Sunday
};

Civil CivilFromSeconds(int64_t seconds)
{
    // Floor division, so a negative count falls on the previous day with a positive clock: -1
    // gives day -1 and clock 86399, that is 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t clock = seconds - days * 86400;
    Civil c;
    c.weekday = (int)(((days + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    c.day = (int)(doy - (153 * mp + 2) / 5 + 1);
    c.month = (int)(mp < 10 ? mp + 3 : mp - 9);
    c.year = (int)(yoe + era * 400 + (c.month <= 2));
    c.hour = (int)(clock / 3600);
    c.minute = (int)(clock / 60 % 60);
    c.second = (int)(clock % 60);
    return c;
}

// 1 when the wall-clock time `wall` (local seconds counted as if UTC) is what the
// installer's time-zone rule turns into `time`.
int RuleMaps(int64_t wall, uint32_t time)
{
    Civil c = CivilFromSeconds(wall);
    if (c.year < 1980 || c.year > 2107)
        return 0;
    // DOS format: the year since 1980 takes seven bits from bit 9, the month starts at bit 5 and
    // the day takes five bits, hence only 1980 to 2107. The time keeps seconds in halves, so an
    // odd second is added back before comparing.
    uint16_t date = (uint16_t)((c.year - 1980) << 9 | c.month << 5 | c.day);
    uint16_t clock = (uint16_t)(c.hour << 11 | c.minute << 5 | c.second / 2);
    return DosTimeToSeconds(date, clock) + (uint32_t)(c.second & 1) == time;
}

// Local time of `time` under the rule of dos_time.h, found through that function itself so
// that a stamp shown here is the stamp it was computed from.
int64_t LocalSeconds(uint32_t time)
{
    // January is never in daylight-saving time under the rule: it gives the standard offset.
    int64_t west =
        (int64_t)DosTimeToSeconds((20 << 9) | (1 << 5) | 1, 0) - DaysFromCivil(2000, 1, 1) * 86400;
    // The rule turns local time into seconds since 1970, so time minus the January offset is the
    // standard wall clock. An hour later is chosen only when the rule maps that wall clock back to
    // the same time, which is the daylight-saving case.
    int64_t standard = (int64_t)time - west;
    return RuleMaps(standard + 3600, time) ? standard + 3600 : standard;
}

struct ConflictTexts {
    char question[516];
    char oldDate[32], newDate[32], oldSize[16], newSize[16];
};

// Replaces the first "%s" of format by path; the rest of the format is taken as text.
void FillQuestion(const char* format, const char* path, char* out, size_t size)
{
    // Only the first "%s" is substituted and the rest is copied as text, so a % in the library
    // string or in the path is never read as a format. Example: "Replace %s?" with A.DLL gives
    // "Replace A.DLL?", cut to size.
    const char* mark = strstr(format, "%s");
    if (!mark)
        snprintf(out, size, "%s", format);
    else
        snprintf(out, size, "%.*s%s%s", (int)(mark - format), format, path, mark + 2);
}

// Translates the three letters at text if string english + i names them.
void Translate(char* text, UINT english, UINT translated)
{
    // A string counts only if it loads as exactly three letters that match case-insensitively. The
    // first match ends the search, and no match leaves the text unchanged.
    for (UINT i = 0; i < 12; i++) {
        char name[12], translation[12];
        if (LoadLibraryString(english + i, name, sizeof name) != 3 || _strnicmp(name, text, 3) != 0)
            continue;
        LoadLibraryString(translated + i, translation, sizeof translation);
        // Exactly three characters are replaced; a shorter translation is padded with blanks
        // rather than ending the date text early.
        size_t n = strlen(translation);
        for (size_t k = 0; k < 3; k++)
            text[k] = k < n ? translation[k] : ' ';
        return;
    }
}

}  // namespace

void FormatDateText(uint32_t time, char* out, size_t size)
{
    static const char days[] = "SunMonTueWedThuFriSat";
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    Civil c = CivilFromSeconds(LocalSeconds(time));
    // Each abbreviation is three letters taken at three times its index. The day is right-aligned
    // in three columns, and the text ends with a newline as ctime's does.
    snprintf(out, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days + 3 * c.weekday,
             months + 3 * (c.month - 1), c.day, c.hour, c.minute, c.second, c.year);
}

void LocalizeDateText(char* text)
{
    if (strlen(text) < 7)
        return;
    Translate(text, IDS_DAY_ENGLISH_BASE, IDS_DAY_TRANSLATED_BASE);
    Translate(text + 4, IDS_MONTH_ENGLISH_BASE, IDS_MONTH_TRANSLATED_BASE);
}

int AskReplaceFile(SetupRecord* record, const char* path, int32_t newSize, uint32_t newTime,
                   int32_t oldSize, uint32_t oldTime)
{
    char format[256] = "", line[256];
    LoadLibraryString(IDS_REPLACE_QUESTION, line, sizeof line);
    int lines = atoi(line);
    size_t length = 0;
    for (int i = 1; i <= lines && length < sizeof format - 1; i++) {
        LoadLibraryString(IDS_REPLACE_QUESTION + i, line, sizeof line);
        length += (size_t)snprintf(format + length, sizeof format - length, "%s", line);
        if (length > sizeof format - 1)
            length = sizeof format - 1;
    }

    ConflictTexts texts;
    FormatDateText(oldTime, texts.oldDate, sizeof texts.oldDate);
    FormatDateText(newTime, texts.newDate, sizeof texts.newDate);
    LocalizeDateText(texts.oldDate);
    LocalizeDateText(texts.newDate);
    snprintf(texts.oldSize, sizeof texts.oldSize, "%ld", (long)oldSize);
    snprintf(texts.newSize, sizeof texts.newSize, "%ld", (long)newSize);
    FillQuestion(format, path, texts.question, sizeof texts.question);

    // Only ANSWER_KEEP for this path keeps the file; any other answer replaces it, and no dialog
    // is shown.
    if (Globals.Unattended) {
        int keep = ReplaceAnswerFor(&Globals.RunAnswers, path) == ANSWER_KEEP;
        LogRecord question("question");
        question.number("number", IDS_REPLACE_QUESTION)
            .text("text", texts.question)
            .text("file", path);
        question.number("size", newSize).number("existing_size", oldSize);
        question.text("answer", keep ? "Keep" : "Replace");
        WriteLog(question);
        return keep ? KEEP_FILE : REPLACE_FILE;
    }
    HINSTANCE instance = record ? record->Instance : Globals.SetupInstance;
    HWND owner = record ? record->MainWindow : nullptr;
    // -1 stays when the template is missing, and the dialog call also gives -1 on failure. Both
    // count as replace, like the replace button's 1; only 0 keeps the file.
    INT_PTR result = -1;
    HGLOBAL block = LoadDialogTemplate(Globals.LanguageLibrary, DLG_CONFLICT);
    if (block) {
        result = DialogBoxIndirectParamA(instance, (const DLGTEMPLATE*)GlobalLock(block), owner,
                                         DLGCONFLICT, (LPARAM)&texts);
        GlobalUnlock(block);
        GlobalFree(block);
    }
    RefreshAllWindows();
    if (Globals.ProgressDialog && IsWindowVisible(Globals.ProgressDialog))
        SetActiveWindow(Globals.ProgressDialog);
    if (Globals.RecordFilePath[0])  // SETUP.EXE /r=
        NoteReplaceAnswer(&Globals.RecordedAnswers, path,
                          result == 0 ? ANSWER_KEEP : ANSWER_REPLACE);
    return result == 0 ? KEEP_FILE : REPLACE_FILE;
}

INT_PTR CALLBACK DLGCONFLICT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const ConflictTexts* texts = (const ConflictTexts*)lParam;
        SetDlgItemTextA(dialog, IDC_CONFLICT_QUESTION, texts->question);
        SetDlgItemTextA(dialog, IDC_CONFLICT_OLD_DATE, texts->oldDate);
        SetDlgItemTextA(dialog, IDC_CONFLICT_OLD_SIZE, texts->oldSize);
        SetDlgItemTextA(dialog, IDC_CONFLICT_NEW_DATE, texts->newDate);
        SetDlgItemTextA(dialog, IDC_CONFLICT_NEW_SIZE, texts->newSize);
        CenterWindow(dialog, TRUE);
        return TRUE;
    }
    case WM_COMMAND:
        // Escape and the system menu's Close arrive as the keep button (id 2).
        if (LOWORD(wParam) == IDC_CONFLICT_REPLACE)
            EndDialog(dialog, 1);
        else if (LOWORD(wParam) == IDC_CONFLICT_KEEP)
            EndDialog(dialog, 0);
        return FALSE;
    }
    return FALSE;
}
