/*
 * setup's own resources (setup.rc): the fixed names and key prefixes it keeps in its own
 * string table, the texts of the language dialog in eleven languages, the three texts
 * shown when the language library cannot help, and the two dialogs that run before the
 * language library exists. Usable from C++ and from the resource compiler.
 */
#ifndef SETUP_RESOURCE_H
#define SETUP_RESOURCE_H

/* Fixed names and key prefixes */
#define IDS_SCRIPT_NAME 1     /* install script, beside the program */
#define IDS_VIEWER_CLASS 2    /* window class of a running viewer */
#define IDS_EXCHANGE_EXE 3    /* personalized unless ViewerVersion is Baseline */
#define IDS_ASSOC_ARGUMENT 4  /* argument template of the document association */
#define IDS_ASSOC_SECTION 5   /* WIN.INI section of the association */
#define IDS_ASSOC_KEY 7       /* key of the association */
#define IDS_COPY_NAME 8       /* name of the relaunched copy of setup */
#define IDS_DELFILES_PREFIX 9 /* deletion keys of a script section */
#define IDS_INI_PREFIX 10     /* INI-setting keys */
#define IDS_STATE_FILE 11     /* restart state file in the Windows directory */
#define IDS_SEARCH_DLL 12     /* personalized file of the search plug-in */
#define IDS_REGEDIT_KEY 13    /* key of a section's registration file */
#define IDS_VIEWER_EXE 14     /* the viewer's program file */
#define IDS_MUL_PREFIX 80     /* repeatable INI-line keys */

/* Language dialog texts: string BASE + a for language number a (1 to 11) */
#define IDS_LANGUAGE_PROMPT_BASE 15
#define IDS_LANGUAGE_OK_BASE 31
#define IDS_LANGUAGE_CANCEL_BASE 47
#define IDS_LANGUAGE_TITLE_BASE 63

/* Display names of the languages offered: the count, then the names from FIRST on */
#define IDS_LANGUAGE_NAME_COUNT 81
#define IDS_LANGUAGE_NAME_FIRST 82

/* Texts shown without the language library */
#define IDS_FIXED_NO_LIBRARY 90       /* the language library cannot be loaded */
#define IDS_FIXED_NO_AGREEMENT 91     /* the agreement text is missing */
#define IDS_FIXED_BOOTSTRAP_FAILED 92 /* the first start could not prepare the copy */
#define IDS_FIXED_ANSWERS_NOT_WRITTEN 93 /* the answer file of SETUP.EXE /r= */

/* Dialogs */
#define IDD_LANGUAGE 101
#define IDD_PREPARING 102

/* Controls of the language dialog (and the standard buttons 1 and 2) */
#define IDC_LANGUAGE_PROMPT 223
#define IDC_LANGUAGE_RULE 300
#define IDC_LANGUAGE_LIST 1000
#define IDC_PREPARING_TEXT 100

/* Icon of the main window class */
#define SETUP_ICON_NAME "InstalSN"

#endif
