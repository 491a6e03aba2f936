/* Progress dialog of the language library (modeless): dialog number and control ids. */
#ifndef WD_STAT_H
#define WD_STAT_H

#define DLG_STATUS 7

#define IDC_STATUS_CANCEL 2
#define IDC_STATUS_LINE 102   /* file or action under way */
#define IDC_STATUS_BAR 103    /* area the percentage bar is drawn into */
#define IDC_STATUS_BANNER 104 /* banner control */
#define IDC_STATUS_RULE 105   /* separator line */
#define IDC_STATUS_TITLE 202  /* section being installed */

#endif
