/* Destination dialog of the language library: dialog number and control ids. */
#ifndef D_VTINST_H
#define D_VTINST_H

#define DLG_DESTINATION 3

#define IDC_DEST_INSTALL 1 /* default button */
#define IDC_DEST_CANCEL 2
#define IDC_DEST_FREE_LABEL 4
#define IDC_DEST_FREE_UNIT 5
#define IDC_DEST_FREE_FRAME 6
#define IDC_DEST_FREE_KB 7   /* free space on the destination drive, in KB */
#define IDC_DEST_BANNER 100  /* banner control */
#define IDC_DEST_RULE 102    /* separator line */
#define IDC_DEST_PRODUCT 103 /* product line, set at run time */
#define IDC_DEST_WILL_INSTALL 104
#define IDC_DEST_COMPONENT 211
#define IDC_DEST_REQUIRED_LABEL 212
#define IDC_DEST_REQUIRED_KB 213 /* space the selected components need, in KB */
#define IDC_DEST_REQUIRED_UNIT 214
#define IDC_DEST_DIRECTORY_LABEL 215
#define IDC_DEST_DIRECTORY 216 /* edit: destination directory */
#define IDC_DEST_REQUIRED_FRAME 217

#endif
