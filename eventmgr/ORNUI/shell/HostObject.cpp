#include "HostObject.h"

#include "ChildView.h"
#include "Launch.h"
#include "MainFrm.h"
#include "Module.h"
#include "NewFeature.h"

namespace ornui {

using namespace orn;

namespace {

CMainFrame* OpenFrame() {
  CMainFrame* frame = GetMainFrame();
  return frame && frame->GetSafeHwnd() ? frame : nullptr;
}

CChildView* OpenView() {
  CMainFrame* frame = OpenFrame();
  return frame && frame->m_wndView.GetSafeHwnd() ? &frame->m_wndView : nullptr;
}

// The two notices: made on their first request, kept while the window
// comes and goes, destroyed by Close; each flag guards one request from
// nested message loops while it is being handled.
CNewFeatureSettingsPopup* s_newFeaturePopup = nullptr;
CUnsupportedDevicePopup* s_unsupportedPopup = nullptr;
bool s_newFeatureShowing = false, s_unsupportedShowing = false;

template <class Popup>
void ShowPopup(Popup*& popup, bool& showing) {
  if (showing) return;
  showing = true;
  PointParserAtCustomization();
  if (!popup) popup = new (std::nothrow) Popup(nullptr);
  if (popup) popup->Show();
  showing = false;
}

template <class Popup>
void DestroyPopup(Popup*& popup) {
  if (!popup) return;
  if (popup->GetSafeHwnd()) popup->DestroyWindow();
  delete popup;
  popup = nullptr;
}

bool IsMediaKeypad(IDevice* device) {
  return IsTablixModel(device->GetModelId()) || device->GetDeviceClass() == kDisplayDevice ||
         device->IsRemoteViewUI();
}

}  // namespace

int PageKindForTopic(int topic, IDevice* device) {
  if (!device) return 2;
  switch (device->GetDeviceClass()) {
    case kPointingDevice:
      switch (topic) {
        case 0: return 12;
        case 1: return 13;
        case 2: return 14;
        case 3: return 15;
        case 11: return 37;
      }
      return 0;
    case kKeyboardDevice:
    case kDisplayDevice:
      if (IsMediaKeypad(device)) {
        switch (topic) {
          case 0: case 4: return 4;
          case 2: return 5;
          case 3: return 6;
          case 8: return 3;
          case 10: return 21;
          case 11: return 37;
        }
        return 0;
      }
      if (device->GetDeviceClass() != kKeyboardDevice) return 0;
      switch (topic) {
        case 0: case 4: return 7;
        case 2: return 10;
        case 3: return 11;
        case 5: return 8;
        case 6: return 9;
        case 10: return 21;
        case 11: return 37;
      }
      return 0;
  }
  return 0;
}

int PageKindForButton(IButton* button, IDevice* device) {
  if (!device) return 7;
  switch (device->GetDeviceClass()) {
    case kPointingDevice: return 12;
    case kKeyboardDevice:
      if (IsTablixModel(device->GetModelId()) || device->IsRemoteViewUI()) return 4;
      return button && button->IsHotKey() ? 7 : 8;
  }
  return 7;
}

void CORNUI::Release() { delete this; }

bool CORNUI::ShowUI(int pageKey, IDevice* device, IButton* button, int flags) {
  CWaitCursor wait;
  ForegroundAttentionGrabber grabber;
  if (CMainFrame* frame = GetMainFrame()) {
    if (frame->GetSafeHwnd() && ::IsIconic(frame->m_hWnd)) frame->ShowWindow(SW_RESTORE);
    RetargetMainFrame(frame, pageKey, device, button, flags);
    return true;
  }
  auto* frame = new (std::nothrow) CMainFrame;
  if (!frame) return false;
  return CreateMainFrame(frame, pageKey, device, button, flags);
}

void CORNUI::Initialize(IEventMgr* host, IDeviceBatteryMgr* batteries, ornxml::CXMLParser* parser) {
  s_pEventMgr = host;
  s_pBatteryMgr = batteries;
  s_pXMLParser = parser;
}

bool CORNUI::Show() { return ShowUI(0, nullptr, nullptr, 0); }

bool CORNUI::IsOpen() { return GetMainFrame() != nullptr; }

void CORNUI::Close() {
  if (CMainFrame* frame = OpenFrame()) {
    // The frame deletes itself with its window and clears the module's
    // pointer as it goes.
    frame->DestroyWindow();
    if (s_pEventMgr) s_pEventMgr->EndSettingsEdit(false, true);
  }
  SetMainFrame(nullptr);
  DestroyPopup(s_newFeaturePopup);
  DestroyPopup(s_unsupportedPopup);
}

bool CORNUI::GetXMLParser(ornxml::CXMLParser** out) {
  if (out) *out = ornui::GetXMLParser();
  return true;
}

bool CORNUI::OnDeviceArrival(DeviceHandle handle, LONG deviceClass) {
  if (CChildView* view = OpenView()) view->OnDeviceArrival(handle, deviceClass);
  return false;
}

bool CORNUI::OnDeviceRemoval(DeviceHandle handle, LONG modelAndClass) {
  if (CChildView* view = OpenView()) return view->OnDeviceRemoval(handle, modelAndClass);
  return false;
}

bool CORNUI::ShowMusicListPage(int, int) {
  if (CChildView* view = OpenView()) view->OnShowMusicLists();
  return false;
}

bool CORNUI::OnDeviceStatusChanged(DeviceHandle handle, LONG deviceClass) {
  if (CChildView* view = OpenView()) return view->OnDeviceStatus(handle, deviceClass);
  return false;
}

bool CORNUI::RebuildTats() {
  if (CChildView* view = OpenView()) return view->BuildTats();
  return false;
}

bool CORNUI::ShowDeviceTopic(int topic, IDevice* device) {
  if (topic == 11 && !device) {
    ShowPopup(s_newFeaturePopup, s_newFeatureShowing);
    return true;
  }
  if (topic == 11 && reinterpret_cast<INT_PTR>(device) == -1) {
    ShowPopup(s_unsupportedPopup, s_unsupportedShowing);
    return true;
  }
  // The all-ones value names no particular device: the window opens as for
  // none.
  if (reinterpret_cast<INT_PTR>(device) == -1) device = nullptr;
  return ShowUI(PageKindForTopic(topic, device), device, nullptr, 0);
}

bool CORNUI::ShowButtonSettings(int number, IDevice* device) {
  if (!device) return false;
  for (int i = 0; i < device->GetButtonCount(); ++i) {
    IButton* button = device->GetButton(i);
    if (button && button->GetNumber() == number) return ShowButtonPage(button, 0);
  }
  return false;
}

bool CORNUI::ShowButtonPage(IButton* button, BYTE flag) {
  ITrigger* trigger = button ? button->GetTrigger() : nullptr;
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  return ShowUI(PageKindForButton(button, device), device, button, flag);
}

}  // namespace ornui
