#include "ScaledWait.h"

#include <algorithm>

namespace velmarisii {

UINT ScaledWait(UINT milliseconds) {
  DWORD value = 0, size = sizeof value;
  const LSTATUS read = RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris II\\", L"WaitScalePercent",
                                    RRF_RT_REG_DWORD, nullptr, &value, &size);
  const DWORD percent = read == ERROR_SUCCESS && value ? value : 100ul;
  return static_cast<UINT>(std::max<ULONGLONG>(1, static_cast<ULONGLONG>(milliseconds) * percent / 100));
}

}  // namespace velmarisii
