// The two folders under which device files live: the installed one (every
// class's descriptions and default profiles) and the user's own.
#pragma once

#include "StdStr.h"

namespace gearconsole {

class DevicePaths {
 public:
  DevicePaths() = default;

  // The installation's [Paths] "DevicesFilePath" (empty without the settings
  // file or key) and the per-user devices folder; neither is checked.
  void Load();

  CStdStr<wchar_t> sharedFolder;
  CStdStr<wchar_t> userFolder;
};

}  // namespace gearconsole
