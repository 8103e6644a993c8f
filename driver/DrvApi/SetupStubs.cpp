// Call points of the load and unload. The client side and the main process
// fill these in; until then there is nothing to set up.
#include "DrvSetup.h"

BOOL ClientInit() { return TRUE; }
void ClientExit() {}
BOOL MainInit() { return TRUE; }
