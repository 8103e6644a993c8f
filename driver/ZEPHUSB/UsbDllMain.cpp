// Library entry: trace set-up and the process heap at load, trace shut-down
// at unload.
#include "UmdFrame.h"

BOOL UsbProcessAttach();
BOOL UsbProcessDetach();

UMD_MODULE_DLL_MAIN(UsbProcessAttach, UsbProcessDetach)
