// Control ids of the type manager installer's stand-in (scenarios read them by these names).
#pragma once

#define IDC_TYXINST_FINISH 1         /* reports the result, then closes */
#define IDC_TYXINST_QUIT 2           /* closes without a report */
#define IDC_TYXINST_COMMAND_LINE 100 /* the command line it was given */
#define IDC_TYXINST_RESULT 101       /* edit: the result it will report */
