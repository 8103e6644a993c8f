// The driver client interface, bound by name at run time from the folder
// that the driver layer's "Path" names (drvbind's DrvInstalled.h). Every
// wrapper binds on first use and answers QD_DLL_OR_FUNCTION_NOT_FOUND
// (PQD_RegisterEvent: no handle) for a function that is not bound.
#pragma once

#include "DrvInstalled.h"

void DrvApi_Load();
