/*
 * Sets the progress dialog's title and status texts through Globals.ProgressDialog, whichever
 * dialog it holds at the call.
 */
#include "setup/shell/status_line.h"

#include "langlib/wd_stat.h"
#include "setup/shell/setup_state.h"

void SetStatusLine(const char* text)
{
    SetDlgItemTextA(Globals.ProgressDialog, IDC_STATUS_LINE, text);
}

void SetStatusTitle(const char* text)
{
    SetDlgItemTextA(Globals.ProgressDialog, IDC_STATUS_TITLE, text);
}
