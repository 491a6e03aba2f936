// A plain copy between two open files, for the bootstrap and the type manager.
#include "setup/install/copy_engine.h"

int CopyFileData(PortHandle source, PortHandle target, int32_t count)
{
    static uint8_t buffer[4096];
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int ok = 1;
    while (count > 0) {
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
