// Library entry: trace set-up and the process heap at load, trace shut-down
// at unload.
#include "UmdFrame.h"

BOOL MouProcessAttach();
BOOL MouProcessDetach();

UMD_MODULE_DLL_MAIN(MouProcessAttach, MouProcessDetach)
