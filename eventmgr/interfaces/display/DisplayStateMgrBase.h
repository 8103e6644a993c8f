// The base of every display-state manager, and the plain manager of a
// display that shows nothing: it subscribes to the notifications the
// display's "ICONS" capability names, sends the calculator's number format
// and filters senders by the device's buddy list.
#pragma once

#include <list>

#include "DeviceFamily.h"
#include "DisplayStateMgr.h"
#include "EventStub.h"

namespace orn {

// The first bytes of the user locale's thousands and decimal separators in
// the system's ANSI code page.
void ReadLocaleSeparators(BYTE& thousands, BYTE& decimal);
// QD_SET_DISPLAY_CALC_FORMAT's record.
struct DisplayCalcFormatRecord {
  ULONG size = 12;
  BYTE thousands = 0;
  BYTE decimal = 0;
  BYTE zero[6] = {};
};
static_assert(sizeof(DisplayCalcFormatRecord) == 12);

class CDisplayStateMgr : public IDisplayStateMgr {
 public:
  CDisplayStateMgr() = default;
  ~CDisplayStateMgr() override;
  CDisplayStateMgr(const CDisplayStateMgr&) = delete;
  CDisplayStateMgr& operator=(const CDisplayStateMgr&) = delete;

  bool Initialize() override;
  bool Uninitialize() override;
  void SendModeCommand(int, int, int) override {}
  void OnEvent(cEventNotificationHolder*) override {}
  bool Attach(IDisplayDevice* device) override;
  void OnSettingsApplied() override {}
  void SendNumberFormat() override;
  void OnSettingChange(UINT, WPARAM, LPARAM) override {}
  void SetGreetingName(const CStdStr<wchar_t>&) override {}
  void OnParentArrived() override {}
  // True when the buddy list is in use and no keyword stands in the text
  // as a whole word (its first occurrence only).
  virtual bool IsFilteredOut(const CStdStr<wchar_t>& text, int ignored = 0);

 protected:
  // Stores the device, its event manager and notification manager.
  bool Store(IDisplayDevice* device);
  void Subscribe(LONG number);

  IDisplayDevice* m_device = nullptr;
  IEventMgr* m_eventMgr = nullptr;
  cNotificationManager* m_notifications = nullptr;
  std::list<cEventStub<CDisplayStateMgr>*> m_stubs;
  CStdStr<wchar_t> m_texts[5];
};

}  // namespace orn
