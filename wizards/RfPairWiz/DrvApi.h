// The driver client library, loaded by its full path from the installed
// driver layer's folder (or the default folder), bound once per process.
#pragma once

#include "DrvInstalled.h"

namespace rfpairwiz {

constexpr char kDefaultDriverFolder[] = "\\Program Files\\Common Files\\Tarvello\\ZEPH";

// Loads and binds once; later calls do nothing.
void DrvApi_Load();
// Binds, then opens the driver layer when QD_Open is bound; whether the
// binding was attempted.
bool DrvApi_Open();
// Closes the driver layer and frees the library when one is held.
void DrvApi_Unload();

}  // namespace rfpairwiz
