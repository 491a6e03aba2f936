/*
 * Numbers of the language library's strings, one name each, for the three language .rc
 * files and for setup's code. A name heads a message of several lines when its string is
 * a count n: the lines are then NAME + 1 to NAME + n. Names ending in _BASE start a range
 * read as BASE + i; no library carries those, so they are optional (the date translations).
 * Usable from C++ and from the resource compiler.
 */
#ifndef LANGLIB_STRINGS_H
#define LANGLIB_STRINGS_H

/* End of the run */
#define IDS_NOT_COMPLETE 68
#define IDS_QUIT_REFUSED 71
#define IDS_COMPLETE 276
#define IDS_COMPLETE_CAPTION 277
#define IDS_NOT_COMPLETE_CAPTION 370
#define IDS_TYX_RESTART_NOTICE 373

/* Start-up refusals */
#define IDS_ONE_COPY_ONLY 78
#define IDS_BAD_SCRIPT 79
#define IDS_LOW_MEMORY 207
#define IDS_VIEWER_RUNNING 275
#define IDS_NOT_NETWORK_ADMIN 448   /* 2 lines */
#define IDS_NOT_NETWORK_WINDOWS 451 /* 2 lines */
#define IDS_STANDARD_MODE 457

/* Captions, main window title */
#define IDS_LIBRARY_CAPTION 81
#define IDS_CAPTION 302
#define IDS_MAIN_TITLE 82

/* Errors of starting a program: FIRST + code for codes 0 to 18, LAST for 19 and above */
#define IDS_START_ERROR_FIRST 112
#define IDS_START_ERROR_LAST 131

/* The type manager's own installer, run from the source directory */
#define IDS_TYX_INSTALLER 386

/* Copy and decompression */
#define IDS_NO_DRIVE 69
#define IDS_NO_DIRECTORY 70
#define IDS_BAD_DATA 208
#define IDS_NO_MEMBER 209             /* %s: the source path */
#define IDS_OPEN_MEMBER 210           /* %s: the source path */
#define IDS_CREATE_OUTPUT 211         /* %s: the destination path */
#define IDS_IO_ERROR 212              /* %s: the entry's file name */
#define IDS_CREATE_DIRECTORY 213      /* %s: the directory */
#define IDS_CANCELLED 228             /* %s: the entry's file name */
#define IDS_WRITE_ERROR 240           /* %d %s: the error code and the path */
#define IDS_SOURCE_MISSING 279        /* %s: the source path */
#define IDS_NETWORK_NODE_OUTDATED 454 /* 2 lines */

/* Progress: status lines and section titles */
#define IDS_INSTALLING_FILE 214 /* %s */
#define IDS_DELETING_FILE 233   /* %s */
#define IDS_TITLE_INSTALLPGM 215
#define IDS_TITLE_VIEWERPGM 216
#define IDS_TITLE_SAMPLEART 219
#define IDS_TITLE_README 221
#define IDS_TITLE_HELP 222
#define IDS_TITLE_OTHER 227
#define IDS_TITLE_TYX 371
#define IDS_TITLE_PRINTDRV 372
#define IDS_TITLE_SEARCH 400
#define IDS_TITLE_OLE 415
#define IDS_TITLE_PLUGINS 442
#define IDS_LANGUAGE_FILES 447 /* put before a section's title */

/* Destination */
#define IDS_DEFAULT_DIRECTORY 134
#define IDS_EMPTY_DESTINATION 205
#define IDS_BAD_DESTINATION 206
#define IDS_PRODUCT 234
#define IDS_SPACE_QUESTION 381 /* 3 lines */
#define IDS_CAPTION_ADMIN 458
#define IDS_CAPTION_NODE 459

/* Replace question */
#define IDS_REPLACE_QUESTION 235 /* 4 lines, %s in the first */

/* Personalization */
#define IDS_PERSONALIZATION_PROMPT 135 /* 2 lines */
#define IDS_NAME_NEEDED 140            /* 2 lines */
#define IDS_PERSONALIZING 298

/* Program Manager items */
#define IDS_ITEM_PROGRAM 243
#define IDS_ITEM_README 253
#define IDS_README_PATH 255
#define IDS_ADDING_ICON 272 /* %s */

/* Type-manager installation */
#define IDS_TYX_PARTIAL_UPDATE 417     /* 6 lines */
#define IDS_TYX_APPLICATION_ACTIVE 425 /* 2 lines */
#define IDS_TYX_RESTART 429            /* 2 lines */
#define IDS_TYX_UNIDENTIFIED 433       /* 3 lines */
#define IDS_TYX_DRIVERS_FAILED 443
#define IDS_FONTS_FAILED 444
#define IDS_TYX_INI_FAILED 445
#define IDS_TYX_CONFIG_FAILED 446

/* Uninstall (SETUP.EXE /u=RECORD): the question, the progress, the outcome; %1 to %4 are
   the places of setup/core/undo_text.h */
#define IDS_UNINSTALL_CAPTION 500
#define IDS_UNINSTALL_QUESTION 501     /* %1: the record */
#define IDS_UNINSTALL_MORE 502         /* %1: how many more actions */
#define IDS_UNINSTALL_ASK 503
#define IDS_UNINSTALL_TITLE 504
#define IDS_UNINSTALL_DONE 505         /* %1 undone, %2 kept, %3 in all */
#define IDS_UNINSTALL_FAILED 506       /* %1 failed, %2 in all */
#define IDS_UNINSTALL_NO_RECORD 507    /* %1: the record */
#define IDS_UNINSTALL_NOT_A_RECORD 508 /* %1: the record */
#define IDS_UNINSTALL_USAGE 509
#define IDS_UNINSTALL_NO_WINDOWS 510
#define IDS_RECORD_NOT_WRITTEN 511     /* %s: the record (the installer's formatted message) */
#define IDS_ANSWERS_NOT_WRITTEN 519    /* %s: the answer file of SETUP.EXE /r= */

/* The undo's actions, in the question and on the status line: %1 the path (file, folder,
   INI file, registry key or group), %2 the section, %3 the key, value name or item, %4 the
   value */
#define IDS_UNDO_REMOVE_FILE 520
#define IDS_UNDO_RESTORE_FILE 521
#define IDS_UNDO_REMOVE_FOLDER 522
#define IDS_UNDO_SET_INI 523
#define IDS_UNDO_REMOVE_INI 524
#define IDS_UNDO_REMOVE_LINE 525
#define IDS_UNDO_REMOVE_SECTION 526
#define IDS_UNDO_REMOVE_INI_FILE 527
#define IDS_UNDO_SET_REGISTRY 528
#define IDS_UNDO_REMOVE_REGISTRY 529
#define IDS_UNDO_REMOVE_KEY 530
#define IDS_UNDO_DELETE_ITEM 531
#define IDS_UNDO_DELETE_GROUP 532
#define IDS_UNDO_REMOVE_COPY 533
#define IDS_UNDO_REMOVE_RECORD 534
#define IDS_UNDO_KEEP_CHANGED 535
#define IDS_UNDO_KEEP_NO_COPY 536
#define IDS_UNDO_LISTED 537
#define IDS_UNDO_KEEP_RECORD 538
#define IDS_UNDO_REMOVE_LEFTOVER 539

/* Repair (SETUP.EXE /repair=RECORD): the question, the progress, the outcome; the places as
   the uninstall's. The list and its "... and %1 more." line are the uninstall's own texts
   where they fit (IDS_UNINSTALL_MORE, IDS_UNINSTALL_NO_RECORD, ...). */
#define IDS_REPAIR_CAPTION 540
#define IDS_REPAIR_QUESTION 541        /* %1: the record */
#define IDS_REPAIR_KEPT 542            /* heads the list of what is kept */
#define IDS_REPAIR_ASK 543
#define IDS_REPAIR_TITLE 544
#define IDS_REPAIR_DONE 545            /* %1 put back, %2 kept, %3 in all */
#define IDS_REPAIR_FAILED 546          /* %1 failed, %2 in all */
#define IDS_REPAIR_NOTHING 547         /* %1 kept */
#define IDS_REPAIR_USAGE 548
#define IDS_REPAIR_OTHER_PRODUCT 549   /* %1: the record */
#define IDS_REPAIR_NOT_WRITTEN 561     /* %1: the record */

/* The repair's items, in its question and on its status line: %1 the path (file, folder, INI
   file, registry key or group), %2 the section, %3 the key, value name or item, %4 a line's
   value, or the value found now of what is kept */
#define IDS_REPAIR_FILE 550
#define IDS_REPAIR_FOLDER 551
#define IDS_REPAIR_INI 552
#define IDS_REPAIR_LINE 553
#define IDS_REPAIR_REGISTRY 554
#define IDS_REPAIR_ITEM 555
#define IDS_REPAIR_GROUP 556
#define IDS_REPAIR_KEEP_PATH 557
#define IDS_REPAIR_KEEP_SETTING 558
#define IDS_REPAIR_KEEP_REGISTRY 559
#define IDS_REPAIR_KEEP_ICON 560

/* Optional date translations of the replace question: the English three-letter names of
   days and months at ENGLISH_BASE + i, their translations at TRANSLATED_BASE + i */
#define IDS_MONTH_ENGLISH_BASE 319
#define IDS_MONTH_TRANSLATED_BASE 332
#define IDS_DAY_ENGLISH_BASE 345
#define IDS_DAY_TRANSLATED_BASE 353

#endif
