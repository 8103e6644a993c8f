// The maker's devices as Windows sees them: device records, their tree, the
// configuration manager's state and the driver layer's interfaces.
#include "GearProbe.h"

tGpDevice* g_pDeviceList = nullptr;

void EnumerateDevices() {}
void ConfigManagerPass() {}
void InterfacePasses(const GUID*) {}
bool MakerProductSeenPresent() { return true; }
void CheckDeviceStates() {}
void CheckPhantoms() {}
void ListDeviceTree() {}
