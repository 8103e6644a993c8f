// The set-ups that the load runs after the shared memory is in place: the
// client side in every process, the main-process side in the main role.
#pragma once

#include "QdTypes.h"

BOOL ClientInit();
void ClientExit();
BOOL MainInit();
