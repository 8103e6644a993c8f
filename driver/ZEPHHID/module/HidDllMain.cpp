// Library entry: trace set-up and the process heap at load, trace shut-down
// at unload.
#include "HidFrame.h"

UMD_MODULE_DLL_MAIN(HidProcessAttach, HidProcessDetach)
