// A plain copy between two open files; see file_data.h.
#include "setup/shell/file_data.h"

#include <windows.h>

int CopyFileData(PortHandle source, PortHandle target, int32_t count)
{
    // One static buffer serves every call, so copies must not overlap in time.
    static uint8_t buffer[4096];
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int ok = 1;
    while (count > 0) {
        // A count of 10000 moves 4096, 4096, then 1808 bytes; the cursor is restored after a
        // failure too.
        int32_t piece = count <= (int32_t)sizeof buffer ? count : (int32_t)sizeof buffer;
        count -= piece;
        if (PortRead(source, buffer, (uint32_t)piece) != piece ||
            PortWrite(target, buffer, (uint32_t)piece) != piece) {
            ok = 0;
            break;
        }
    }
    SetCursor(previous);
    return ok;
}
