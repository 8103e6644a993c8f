// The first display keyboard's display-state manager: it keeps the
// keyboard's flash resources (loaded from the per-user cache, the image in
// the device folder, or built anew, then written by a flash-update worker),
// sends the clock and format settings, and shows the queued notifications.
// Everything but the worker runs on the event manager's window thread: the
// worker's notices are handed to the hidden window "QK1000Reg".
#pragma once

#include <windows.h>

#include <string>

#include "CommandBuilder.h"
#include "LCDManagerBase.h"
#include "Qk1000ResourceMgr.h"
#include "ScreenQueue.h"

namespace qk1000 {

class cTessaryLCDManager;

using cTessaryPriorityQueueAdapter = qk::cPriorityQueueAdapter<cTessaryLCDManager>;

class ITessaryLCDMgr : public qk::cLCDManagerBase {
 protected:
  ITessaryLCDMgr() : cLCDManagerBase("QK1000", L"qk1000-flash", L"\\QK1000.xml", L"QK1000Reg") {}
};

class cTessaryLCDManager : public ITessaryLCDMgr {
 public:
  cTessaryLCDManager();
  ~cTessaryLCDManager() override;

  bool Initialize() override;
  bool Uninitialize() override;
  void OnEvent(orn::cEventNotificationHolder* holder) override;
  bool Attach(orn::IDisplayDevice* device) override;
  void SetGreetingName(const CStdStr<wchar_t>& name) override;

  void ShowNotification(orn::cEventNotificationHolder* holder);
  void CloseCurrent();

  std::wstring DeviceImagePath() const { return cLCDManagerBase::DeviceImagePath(m_resources->GetDeviceFolder()); }

 private:
  void OnFlashNotice(orn::cEventNotificationHolder* holder) override { Queue(holder); }
  void Queue(orn::cEventNotificationHolder* holder);
  bool LoadResources();
  void FlashUpdateEnded(const qk::cUpdateFlashEvent& notice);
  void ShowIdle();
  void Shutdown();
  qk::cNarrow GreetingName();
  bool PostInformation(LONG type, LONG duration, const qk::cNarrow& text);

  qk::cNarrow m_greeting;
  cCommandBuilder m_builder;
  cTessaryPriorityQueueAdapter m_queue;
  cResourceMgr* m_resources;
  IResourceMgr* m_resourceInterface = nullptr;
  int32_t m_cacheOrigin = 0;
  bool m_ready = false;
  LONG m_currentKind = 20, m_previousKind = 20;
};

}  // namespace qk1000
