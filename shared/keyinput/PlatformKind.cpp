#include "PlatformKind.h"

namespace keyinput {

PlatformKind ProbePlatform(OSVERSIONINFOW* info, bool* is9x) {
  *info = OSVERSIONINFOW{};
  info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  *is9x = false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(info)) return kKindLater;
#pragma GCC diagnostic pop
  if (info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    *is9x = true;
    if (info->dwMajorVersion == 4) {
      if (info->dwMinorVersion == 0) return kKind9x40;
      if (info->dwMinorVersion == 10) return kKind9x410;
      if (info->dwMinorVersion == 90) return kKind9x490;
    }
    return kKindLater;
  }
  if (info->dwMajorVersion == 3) return kKindNT3;
  if (info->dwMajorVersion == 4) return kKindNT4;
  if (info->dwMajorVersion == 5 && info->dwMinorVersion == 0) return kKindNT50;
  if (info->dwMajorVersion == 5 && info->dwMinorVersion == 1) return kKindNT51;
  return kKindLater;
}

}  // namespace keyinput
