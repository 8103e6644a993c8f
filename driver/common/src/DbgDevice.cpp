// Device names for trace arguments.

#include "DbgTrace.h"
#include "QdDevice.h"

const char* DbgDeviceName(const tDevice* pDevice) {
  return pDevice != nullptr ? pDevice->sModelName : "pDevice is NULL";
}
