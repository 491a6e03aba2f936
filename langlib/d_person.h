/* Personalization dialog of the language library: dialog number and control ids. */
#ifndef D_PERSON_H
#define D_PERSON_H

#define DLG_PERSONALIZE 5

#define IDC_PERSON_OK 1
#define IDC_PERSON_CANCEL 2
#define IDC_PERSON_PROMPT 6 /* filled from the multi-line prompt message */
#define IDC_PERSON_NAME_LABEL 7
#define IDC_PERSON_NAME 8 /* edit: user name */
#define IDC_PERSON_ORG_LABEL 9
#define IDC_PERSON_ORG 13 /* edit: organisation */

#endif
