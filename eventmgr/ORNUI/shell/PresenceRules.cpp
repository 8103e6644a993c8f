// The presence rules: given a device tab and a device, each rule adds its
// page tab when the device needs the page and the strip lacks every key of
// that page, and removes the tab's key when it does not. A rule never adds
// a page twice; the strip is the only state.
#include "BluetoothInterface.h"
#include "ChildView.h"
#include "HandlerSet.h"
#include "Module.h"
#include "PageBase.h"
#include "QCMWrapper.h"

namespace ornui {

using namespace orn;

namespace {

IPointingDevice* AsPointing(IDevice* device) { return device ? dynamic_cast<IPointingDevice*>(device) : nullptr; }
IKeyboardDevice* AsKeyboard(IDevice* device) { return device ? dynamic_cast<IKeyboardDevice*>(device) : nullptr; }

template <class Test>
bool AnyVisibleButton(IDevice* device, Test test) {
  if (!device) return false;
  for (int i = 0; i < device->GetButtonCount(); ++i)
    if (IButton* button = device->GetButton(i); button && !button->IsHidden() && test(button)) return true;
  return false;
}

// Whether a set holds a handler whose class name, in lower case, has "zoom".
bool HasZoomHandler(IHandlerSet* set) {
  if (!set) return false;
  for (int i = 0;; ++i) {
    IHandler* handler = set->GetHandler(i);
    if (!handler) return false;
    CStdStr<wchar_t> name;
    handler->GetClassString(name);
    std::wstring lower = name.c_str();
    for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
    if (lower.find(L"zoom") != std::wstring::npos) return true;
  }
}

}  // namespace

bool CChildView::HasAnyKey(CDeviceTab* tab, std::initializer_list<int> keys) {
  for (int key : keys)
    if (tab->m_pageTabs->FindTab(key)) return true;
  return false;
}

void CChildView::AppendPage(CDeviceTab* tab, CDeviceVerticalTab* pageTab) {
  if (!tab || !pageTab) return;
  tab->AddPageTab(pageTab);
}

void CChildView::InsertPage(CDeviceTab* tab, CDeviceVerticalTab* pageTab, int position) {
  if (!tab || !pageTab) return;
  if (!tab->m_pageTabs->InsertPageTab(pageTab, position)) delete pageTab;
}

bool CChildView::HasHotKeyButtons(IDevice* device) {
  return AnyVisibleButton(device, [](IButton* b) { return b->IsHotKey() != FALSE; });
}
bool CChildView::HasFKeyButtons(IDevice* device) {
  return AnyVisibleButton(device, [](IButton* b) { return b->IsFKey() != FALSE; });
}
bool CChildView::HasShiftwellCapableButtons(IDevice* device) {
  return AnyVisibleButton(device, [](IButton* b) { return b->IsShiftwellCapable() != 0; });
}

bool CChildView::SupportsInactiveKeysPage(IDevice* device) {
  if (!device || device->GetDeviceClass() != kKeyboardDevice) return false;
  const LONG model = device->GetModelId();
  if (IsTablixModel(model) || device->IsRemoteViewUI() || model == 0x2000053 || model == 0x200002E) return false;
  const LONG connection = device->GetConnectionType();
  return device->GetShowInActiveKeysUI() && connection != 1 && connection != 0;
}

bool CChildView::SupportsTouchPadScroll(IDevice* device) {
  IPointingDevice* pointing = AsPointing(device);
  return pointing && pointing->IsTouchPadMouse();
}

bool CChildView::HasCommMgrKeyboard() {
  for (int i = 0; s_pEventMgr; ++i) {
    IDevice* device = s_pEventMgr->GetDeviceOfClass(kKeyboardDevice, i);
    if (!device) break;
    if (IsCommMgrModel(device->GetModelId())) return true;
  }
  return false;
}

// --- positions ------------------------------------------------------------------------
int CChildView::GetFKeyPagePosition(CDeviceTab* tab) {
  if (!tab || tab->m_key != kKeyboardTab) return -1;
  return tab->m_pageTabs && tab->m_pageTabs->FindTab(7) ? 1 : 0;
}

int CChildView::GetKNavPagePosition(CDeviceTab* tab) {
  if (!tab || tab->m_key != kKeyboardTab) return -1;
  return GetFKeyPagePosition(tab) + (tab->m_pageTabs->FindTab(8) ? 1 : 0);
}

int CChildView::GetZoomPagePosition(CDeviceTab* tab) {
  if (!tab) return -1;
  switch (tab->m_key) {
    case kKeyboardTab: {
      const int knav = GetKNavPagePosition(tab);
      if (knav <= 0) return -1;
      return knav + (tab->m_pageTabs->FindTab(9) ? 1 : 0);
    }
    case kMouseTab:
      return 3;
  }
  return -1;
}

// --- the rules ----------------------------------------------------------------------------
void CChildView::UpdateHotKeyPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device || tab->m_key != kKeyboardTab) return;
  if (!HasHotKeyButtons(device)) return tab->RemovePageTabs(7);
  if (!HasAnyKey(tab, {7})) InsertPage(tab, CreateHotKeyPageTab(tab, device), 0);
}

void CChildView::UpdateFKeyPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device || tab->m_key != kKeyboardTab) return;
  if (!HasFKeyButtons(device)) return tab->RemovePageTabs(8);
  if (!HasAnyKey(tab, {8})) InsertPage(tab, CreateFKeyPageTab(tab, device), GetFKeyPagePosition(tab));
}

void CChildView::UpdateKNavPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device || tab->m_key != kKeyboardTab) return;
  IKeyboardDevice* keyboard = AsKeyboard(device);
  if (!keyboard || !keyboard->FindKNavWheelButton() || !device->GetShowkNavUI()) return tab->RemovePageTabs(9);
  if (!HasAnyKey(tab, {9})) InsertPage(tab, CreateKNavPageTab(tab, device), GetKNavPagePosition(tab));
}

void CChildView::UpdateKeyboardTouchPadPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device || tab->m_key != kKeyboardTab) return;
  IDevice* parent = s_pEventMgr ? s_pEventMgr->FindDeviceByHandle(device->GetParentHandle()) : nullptr;
  if (!parent || parent->GetDeviceClass() != kPointingDevice) return tab->RemovePageTabs(28);
  if (!HasAnyKey(tab, {28})) AppendPage(tab, CreateKeyboardTouchPadPageTab(tab, device));
}

void CChildView::UpdateWheelPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  bool flag = true;
  ITriggerState* state = nullptr;
  device->FindShiftwellButton(flag, state);
  IPointingDevice* pointing = AsPointing(device);
  const bool air = pointing && pointing->IsAirCapable();
  if (!air && !(flag && HasShiftwellCapableButtons(device))) return tab->RemovePageTabs(22);
  CDeviceVerticalTab* existing = tab->m_pageTabs->FindTab(22);
  if (!existing) return AppendPage(tab, CreateWheelPageTab(tab, device));
  // The pictures and tooltip follow the device.
  const CStdStr<wchar_t> folder = m_imagesFolder + L"ORNUI\\";
  const wchar_t* stem = air ? L"VesmiraWheel" : L"DalvoWheel";
  existing->m_selected = std::make_unique<cPicture>(folder + stem + L"_selected.png");
  existing->m_deselected = std::make_unique<cPicture>(folder + stem + L"_deselected.png");
  existing->m_tooltip = LoadText(air ? L"KEENWHEEL_QK450_TOOLTIP" : L"KEENWHEEL_TOOLTIP");
  RebuildPageTabTooltips(tab->m_pageTabs);
  if (GetSafeHwnd()) Invalidate();
}

void CChildView::UpdatePreferencesPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (device->GetShowAlertUI()) {
    if (!HasAnyKey(tab, {3, 20})) AppendPage(tab, CreatePreferencesPageTab(tab, device));
  } else if (tab->m_key == kKeyboardTab) {
    tab->RemovePageTabs(20);
  } else if (tab->m_key == kTablixTab) {
    tab->RemovePageTabs(3);
  }
}

void CChildView::UpdateMusicListPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (device->GetShowMusicListUI()) {
    if (!HasAnyKey(tab, {21})) AppendPage(tab, CreateMusicListPageTab(tab, device));
  } else if (tab->m_key == kKeyboardTab) {
    tab->RemovePageTabs(21);
  }
}

void CChildView::UpdateNotificationsPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (device->GetShowNotificationUI()) {
    if (!HasAnyKey(tab, {17, 18, 19})) AppendPage(tab, CreateNotificationsPageTab(tab, device));
    return;
  }
  switch (tab->m_key) {
    case kTablixTab: return tab->RemovePageTabs(19);
    case kKeyboardTab: return tab->RemovePageTabs(18);
    case kMouseTab: return tab->RemovePageTabs(17);
  }
}

void CChildView::UpdateConnectPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  IBluetoothInterface* bluetooth = s_pEventMgr ? s_pEventMgr->GetBluetoothInterface() : nullptr;
  const bool qualifies = !AsPointing(device) &&
                         ((device->IsConnected() && bluetooth && bluetooth->IsBluetoothAvailable()) ||
                          (device->HasValidHandle() && device->IsSecure()));
  if (qualifies) {
    if (!HasAnyKey(tab, {10, 14, 5})) AppendPage(tab, CreateConnectPageTab(tab, device));
    return;
  }
  tab->RemovePageTabs(tab->m_key == kKeyboardTab ? 10 : tab->m_key == kTablixTab ? 5 : 14);
}

void CChildView::UpdateBatteryPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (device->HasBattery()) {
    if (!HasAnyKey(tab, {6, 11, 15})) AppendPage(tab, CreateBatteryPageTab(tab, device));
    return;
  }
  switch (tab->m_key) {
    case kTablixTab: return tab->RemovePageTabs(6);
    case kKeyboardTab: return tab->RemovePageTabs(11);
    case kMouseTab: return tab->RemovePageTabs(15);
  }
}

void CChildView::UpdateZoomPage(CDeviceTab* tab, IDevice* device, CPageBase* page) {
  if (!tab || !device) return;
  bool flag = true;
  ITriggerState* zoomButtonState = nullptr;
  ITriggerState* zoomHandlerState = nullptr;
  IButton* zoomButton = device->FindZoomButton(flag, zoomButtonState, zoomHandlerState, nullptr);
  bool needed = zoomButton != nullptr;
  if (page && page->GetSafeHwnd() && zoomHandlerState) {
    const CString program = page->GetSelectedProgram();
    const bool allPrograms = program.IsEmpty() || program.CompareNoCase(LoadText(L"IDS_ALL_PROGRAMS")) == 0 ||
                             program.CompareNoCase(LoadText(L"IDS_ALL_OTHER_PROGRAMS")) == 0;
    CHandlerSet* set = (zoomButton && zoomButton->IsAppSpecificSettingHidden()) || allPrograms
                           ? zoomHandlerState->GetHandlerSet()
                           : zoomHandlerState->FindAppOverride(program);
    needed = HasZoomHandler(set);
  }
  if (!needed) return tab->RemovePageTabs(23);
  if (!HasAnyKey(tab, {23})) InsertPage(tab, CreateZoomPageTab(tab, device), GetZoomPagePosition(tab));
}

void CChildView::UpdateInactiveKeysPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (SupportsInactiveKeysPage(device)) {
    if (!HasAnyKey(tab, {30})) AppendPage(tab, CreateInactiveKeysPageTab(tab, device));
  } else if (tab->m_key == kKeyboardTab) {
    tab->RemovePageTabs(30);
  }
}

void CChildView::UpdateReceiverInfoPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (device->IsWeaveLevel4()) {
    if (!HasAnyKey(tab, {32, 33, 34})) AppendPage(tab, CreateReceiverInfoPageTab(tab, device));
    return;
  }
  switch (tab->m_key) {
    case kTablixTab: return tab->RemovePageTabs(34);
    case kKeyboardTab: return tab->RemovePageTabs(32);
    case kMouseTab: return tab->RemovePageTabs(33);
  }
}

void CChildView::UpdateIlluminationPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  IKeyboardDevice* keyboard = AsKeyboard(device);
  if (keyboard && keyboard->HasBacklight() != 0) {
    if (!HasAnyKey(tab, {36})) AppendPage(tab, CreateIlluminationPageTab(tab, device));
  } else if (tab->m_key == kKeyboardTab) {
    tab->RemovePageTabs(36);
  }
}

void CChildView::UpdateSolarPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (!device->GetShowSolarDashBoard()) return tab->RemovePageTabs(38);
  if (!HasAnyKey(tab, {38})) AppendPage(tab, CreateSolarPageTab(tab, device));
}

void CChildView::UpdateNewFeaturesPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (!device->CheckNewFeatures(false)) return tab->RemovePageTabs(37);
  if (!HasAnyKey(tab, {37})) AppendPage(tab, CreateNewFeaturesPageTab(tab, device));
}

void CChildView::UpdateMouseButtonsPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  IPointingDevice* pointing = AsPointing(device);
  if (!pointing || !pointing->GetShowButtonsPage()) return tab->RemovePageTabs(12);
  if (!HasAnyKey(tab, {12})) InsertPage(tab, CreateMouseButtonsPageTab(tab, device), 0);
}

void CChildView::UpdateMouseMovementPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  IPointingDevice* pointing = AsPointing(device);
  if (!pointing || device->GetModelId() == 0x10000A6 || !device->IsSoftwareSupported() ||
      !pointing->GetShowMouseCursorPage())
    return tab->RemovePageTabs(13);
  if (!HasAnyKey(tab, {13})) AppendPage(tab, CreateMouseMovementPageTab(tab, device));
}

void CChildView::UpdateMouseGamingPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  if (!AsPointing(device) || !device->GetShowGamingUI()) return tab->RemovePageTabs(16);
  if (!HasAnyKey(tab, {16})) AppendPage(tab, CreateMouseGamingPageTab(tab, device));
}

void CChildView::UpdateOrientationPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  IPointingDevice* pointing = AsPointing(device);
  if (!pointing || !pointing->IsTrackball()) return tab->RemovePageTabs(24);
  if (!HasAnyKey(tab, {24})) AppendPage(tab, CreateOrientationPageTab(tab, device));
}

void CChildView::UpdateTouchPadScrollPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  IPointingDevice* pointing = AsPointing(device);
  if (!pointing) return;  // not a pointing device: the strip stays as it is
  if (!pointing->IsTouchPadMouse()) return tab->RemovePageTabs(26);
  if (!HasAnyKey(tab, {26})) AppendPage(tab, CreateTouchPadScrollPageTab(tab, device));
}

void CChildView::UpdateCommMgrPage(CDeviceTab* tab, IDevice* device) {
  if (!tab) return;
  (void)device;
  if (!HasCommMgrKeyboard() || !s_pEventMgr || !s_pEventMgr->GetQCMWrapper()) return tab->RemovePageTabs(25);
  if (!HasAnyKey(tab, {25})) InsertPage(tab, CreateCommMgrPageTab(tab, nullptr), 0);
}

// --- refreshes from the pages ------------------------------------------------------------
#define ORNUI_REFRESH(name, rule)                                         \
  void CChildView::name(CPageBase* page) {                                \
    if (!page || !page->GetSafeHwnd()) return;                            \
    CDeviceTab* tab = TabForPage(page);                                   \
    if (IDevice* device = page->GetCurrentDevice(); tab && device) rule; \
  }
ORNUI_REFRESH(RefreshConnectPage, UpdateConnectPage(tab, device))
ORNUI_REFRESH(RefreshBatteryPage, UpdateBatteryPage(tab, device))
ORNUI_REFRESH(RefreshNotificationsPage, UpdateNotificationsPage(tab, device))
ORNUI_REFRESH(RefreshWheelPage, UpdateWheelPage(tab, device))
ORNUI_REFRESH(RefreshZoomPage, UpdateZoomPage(tab, device, page))
ORNUI_REFRESH(RefreshTouchPadScrollPage, UpdateTouchPadScrollPage(tab, device))
ORNUI_REFRESH(RefreshReceiverInfoPage, UpdateReceiverInfoPage(tab, device))
#undef ORNUI_REFRESH

}  // namespace ornui
