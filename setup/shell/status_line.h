// The two text lines of the open progress dialog (ProgressDialog): the section's title and
// the step under way. Without a progress dialog nothing is shown.
#pragma once

void SetStatusLine(const char* text);
void SetStatusTitle(const char* text);
