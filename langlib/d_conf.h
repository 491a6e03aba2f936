/* Replace question of the language library: dialog number and control ids. */
#ifndef D_CONF_H
#define D_CONF_H

#define DLG_CONFLICT 8

#define IDC_CONFLICT_REPLACE 1    /* default button: replace the existing file */
#define IDC_CONFLICT_KEEP 2       /* keep the existing file */
#define IDC_CONFLICT_QUESTION 102 /* the question, naming the file */
#define IDC_CONFLICT_OLD_SIZE_LABEL 103
#define IDC_CONFLICT_NEW_SIZE_LABEL 104
#define IDC_CONFLICT_OLD_DATE_LABEL 105
#define IDC_CONFLICT_NEW_DATE_LABEL 106
#define IDC_CONFLICT_OLD_DATE 107
#define IDC_CONFLICT_NEW_DATE 108
#define IDC_CONFLICT_OLD_SIZE 109
#define IDC_CONFLICT_NEW_SIZE 110

#endif
