/*
 * Describes the Program Manager items that setup adds and builds the DDE commands that add them.
 * ProgmanDescribeItem fills a ProgmanItem whose title, group and paths are each cut to fit.
 * ProgmanFormatCommand is then called with index 0 to 4, giving in turn CreateGroup, ShowGroup,
 * ReplaceItem, AddItem and ExitProgman for that item. AppendParameter quotes each parameter and
 * refuses any that the syntax cannot carry.
 */
#include "setup/core/formats/progman_commands.h"

#include "setup/core/formats/path_text.h"

#include <cstdio>
#include <cstring>

const char PROGMAN_DEFAULT_GROUP[] = "Orvex Quorvin 2.0";

void ProgmanDescribeItem(int which, const char* destination, const char* windowsDirectory,
                         const char* itemFile, const char* title, const char* readme,
                         const char* group, ProgmanItem* item)
{
    // Zeroing leaves every buffer an empty string, which the AppendCut calls below then extend.
    memset(item, 0, sizeof *item);
    item->which = which;
    AppendCut(item->title, sizeof item->title, title);
    AppendCut(item->group, sizeof item->group, *group ? group : PROGMAN_DEFAULT_GROUP);
    if (which == PROGMAN_README_ITEM) {
        JoinPath(item->iconFile, sizeof item->iconFile, windowsDirectory, "NOTEPAD.EXE", JOIN_CUT);
        // Sized like commandLine, since the readme path ends up inside it after Notepad's path and
        // a blank.
        char readmePath[sizeof item->commandLine];
        JoinPath(readmePath, sizeof readmePath, destination, readme, JOIN_CUT);
        AppendCut(item->commandLine, sizeof item->commandLine, item->iconFile);
        AppendCut(item->commandLine, sizeof item->commandLine, " ");
        AppendCut(item->commandLine, sizeof item->commandLine, readmePath);
    } else {
        JoinPath(item->commandLine, sizeof item->commandLine, destination, itemFile, JOIN_CUT);
    }
}

// Appends one parameter; 0 when it cannot be carried. A program path with a blank is
// quoted too, so that it is taken whole for the program.
static int AppendParameter(char* out, size_t size, const char* text, bool programPath = false)
{
    // A double quote cannot be carried even inside quotes, so it is refused outright.
    if (strchr(text, '"'))
        return 0;
    size_t n = strlen(text);
    bool quote = strpbrk(text, ",()[]") || (n && (text[0] == ' ' || text[n - 1] == ' ')) ||
                 (programPath && strchr(text, ' '));
    // The check counts the two quotes and keeps room for the NUL, so a parameter that would be cut
    // is refused rather than shortened, and out is left as it was.
    if (strlen(out) + n + (quote ? 2 : 0) >= size)
        return 0;
    if (quote)
        AppendCut(out, size, "\"");
    AppendCut(out, size, text);
    if (quote)
        AppendCut(out, size, "\"");
    return 1;
}

int ProgmanFormatCommand(const ProgmanItem* item, int index, char* out, size_t size)
{
    if (size == 0)
        return 0;
    out[0] = '\0';
    // ok records whether every parameter fit; the final return also refuses a result of exactly
    // size - 1 characters, which is the length a command whose closing text was cut would have.
    int ok = 1;
    switch (index) {
    case 0:
        AppendCut(out, size, "[CreateGroup(");
        ok = AppendParameter(out, size, item->group);
        AppendCut(out, size, ")]");
        break;
    case 1:
        AppendCut(out, size, "[ShowGroup(");
        ok = AppendParameter(out, size, item->group);
        AppendCut(out, size, ",1)]");
        break;
    case 2:
        AppendCut(out, size, "[ReplaceItem(");
        ok = AppendParameter(out, size, item->title);
        AppendCut(out, size, ")]");
        break;
    case 3:
        AppendCut(out, size, "[AddItem(");
        // Only the program item's command line is quoted for an inner blank; the readme's line is
        // Notepad, a blank and the readme, which must stay separate words.
        ok = AppendParameter(out, size, item->commandLine, item->which == PROGMAN_PROGRAM_ITEM);
        AppendCut(out, size, ",");
        // Once a parameter fails, the later ones are skipped; the separators still go in, but the
        // 0 result discards the whole string.
        ok = ok && AppendParameter(out, size, item->title);
        if (item->which == PROGMAN_README_ITEM) {
            AppendCut(out, size, ",");
            ok = ok && AppendParameter(out, size, item->iconFile, true);
            // Icon number 0 of the Notepad file named just before.
            AppendCut(out, size, ",0");
        }
        AppendCut(out, size, ")]");
        break;
    case 4: AppendCut(out, size, "[ExitProgman(1)]"); break;
    default: return 0;
    }
    // A command cut short is no command to send.
    return ok && strlen(out) + 1 < size;
}
