/* Agreement dialog of the language library: dialog number and control ids. */
#ifndef D_LICENS_H
#define D_LICENS_H

#define DLG_LICENSE 9

#define IDC_LICENSE_ACCEPT 1   /* default button: accept the agreement */
#define IDC_LICENSE_DECLINE 2  /* decline: the installation ends */
#define IDC_LICENSE_TEXT 10    /* read-only multi-line edit holding the agreement */
#define IDC_LICENSE_BANNER 100 /* banner control */

#endif
