// ZEPHAPI's instance of the main process's data (DrvMainData.h).
#pragma once

#include "DrvMainData.h"

extern tMainData* g_pMain;  // main and service roles only
