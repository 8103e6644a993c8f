// The HID service and the HID and USB classes' filter drivers.
#include "GearProbe.h"

void CheckHidService(bool* pbRunning, ULONG* pulConfigFault) {
  *pbRunning = true;
  *pulConfigFault = 0;
}
void ListClassFilters() {}
