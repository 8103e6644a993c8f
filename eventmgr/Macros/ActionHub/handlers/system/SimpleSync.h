// "SimpleSync": starts the synchronisation program. On a system of major
// version 6 that is the system's own "mobsync.exe"; elsewhere the command
// line of "Sync Command" below HKEY_LOCAL_MACHINE "SOFTWARE\Tarvello\Simple
// Syncing", announced to the displays (information type 6) first. No
// command or a failed start shows "IDS_SIMPLE_SYNC_ERROR".
#pragma once

#include "Handler.h"

namespace orn {

class HandlerSimpleSync : public CHandler {
 public:
  static constexpr LONG kSyncStarted = 6;  // the information type

  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Always 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
};

}  // namespace orn
