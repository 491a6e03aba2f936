// Control ids of the stand-in viewer's window (scenarios read them by these names).
#pragma once

#define IDC_VIEWER_NAME 101         /* the stamped user name */
#define IDC_VIEWER_ORGANISATION 102 /* the stamped organisation */
