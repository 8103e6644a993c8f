// "DragLock": a press holds the primary mouse button down until the next
// press of the same mouse (its button event 0, registered by the handler),
// or the next press of the assigned button when no device reported it.
// While held, the arrow and "no" (or the hand, or the I-beam) cursors show
// the library's drag-lock cursor 15021.
#pragma once

#include "Handler.h"
#include "HiddenWnd.h"

namespace orn {

inline constexpr int kDragLockCursor = 15021;

// The index in the standard cursor table (IDC_APPSTARTING 0 ... IDC_UPARROW
// 14) of the first standard cursor whose mask and colour bits equal the
// cursor's; -1 when none does.
int MatchStandardCursor(HCURSOR cursor);

class CHandlerDragLock : public CHandler {
 public:
  CHandlerDragLock();
  ~CHandlerDragLock() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Begins the lock; 0 when the device refused the release registration
  // (everything is undone). While the lock is on, a press of the device
  // changes nothing; without a device the press releases it.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // Ends the lock: 0 when none is on, 1 otherwise (without releasing when
  // handle is not 0 and not the lock's device).
  virtual int Release(DeviceHandle handle);

  bool IsActive() const { return m_active; }
  int MatchedCursor() const { return m_matched; }

 private:
  // The device layer's thread posts the release to the handler's thread.
  class ReleaseWindow : public CHiddenWnd {
   public:
    CHandlerDragLock* handler = nullptr;

   protected:
    LRESULT OnRelease(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
  };

  static ULONG OnButtonEvent(ULONGLONG context, DeviceEventRecord* event);
  void ReplaceCursors();
  void RestoreCursors();
  bool SaveCopy(int slot, HCURSOR cursor);

  bool m_active = false;
  bool m_noReplacement = false;
  HCURSOR m_taken[4] = {};
  HCURSOR m_kept[4] = {};
  int m_slots[4] = {0, 1, 2, 3};  // arrow, I-beam, "no", hand
  int m_matched = -1;
  IEventMgr* m_lockHost = nullptr;
  DeviceHandle m_device = kNoDeviceHandle;
  RegistrationHandle m_registration = kNoRegistration;
  ReleaseWindow m_window;

  static constexpr DeviceHandle kNoDeviceHandle = 0xFFFFFFFF80000006ull;
  static constexpr RegistrationHandle kNoRegistration = 0xFFFFFFFF8000000Eull;
};

}  // namespace orn
