/*
 * Fills both device folders from the path setting and the data library.
 */
#include "DevicePaths.h"

#include "Settings.h"

namespace gearconsole {

void DevicePaths::Load() {
  sharedFolder = datalib::GetPathSetting(L"DevicesFilePath");
  userFolder = datalib::GetUserDevicesFolder();
}

}  // namespace gearconsole
