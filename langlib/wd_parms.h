/* Options step of the language library: dialog number and control ids. */
#ifndef WD_PARMS_H
#define WD_PARMS_H

#define DLG_OPTIONS 1

#define IDC_OPTIONS_INSTALL 1
#define IDC_OPTIONS_CANCEL 2
#define IDC_OPTIONS_TYX 101    /* check box: the type manager */
#define IDC_OPTIONS_VIEWER 102 /* check box: the viewer */
#define IDC_OPTIONS_RULE 106
#define IDC_OPTIONS_INFO 114   /* description of the entry */
#define IDC_OPTIONS_BANNER 116 /* banner control */
#define IDC_OPTIONS_INFO_GROUP 118
#define IDC_OPTIONS_WILL_INSTALL 117

#endif
