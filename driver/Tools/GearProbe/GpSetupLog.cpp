// The setup logs' sections of the marked devices, and the appended files.
#include "GearProbe.h"

void ScanSetupLogs() {}
