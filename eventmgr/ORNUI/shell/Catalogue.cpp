// The catalogue of the settings window: the four device-tab factories, one
// page-tab factory per kind of page with its key, pictures, tooltip and
// pages, and the fixed order in which each device tab runs its presence
// rules. Factories only build: the rule that asked places the page tab.
#include "AdvancedZoom.h"
#include "BluetoothInterface.h"
#include "ChildView.h"
#include "DeviceBattery.h"
#include "DeviceConnect.h"
#include "DeviceNotifications.h"
#include "Module.h"
#include "KeyboardIllumination.h"
#include "KeyboardInActive.h"
#include "KeyboardSetting.h"
#include "KeyboardSolar.h"
#include "KeyboardTouchPad.h"
#include "KeyboardkNav.h"
#include "MouseAdvanced.h"
#include "MouseCursor.h"
#include "MouseOrientation.h"
#include "MouseGame.h"
#include "MouseKeenwheel.h"
#include "MouseSetting.h"
#include "MouseTouchPadScroll.h"
#include "MusicList.h"
#include "NumpadPreferences.h"
#include "PageBase.h"
#include "PlaceholderPage.h"
#include "SelectionBar.h"
#include "TablixSetting.h"
#include "ToolsIndicator.h"
#include "NewFeature.h"
#include "ToolsCommMgr.h"
#include "ToolsInfo.h"

namespace ornui {

using namespace orn;

namespace {

// One page of the catalogue: its pictures' stem, tooltip and dialog.
struct CataloguePage {
  // Must be unique within kPages, because FindPage stops at the first match. The same number
  // becomes the page tab's m_key, by which the presence rules find and remove it.
  int key;
  // Stem of two file names: "QJ" stands for QJ_selected.png and QJ_deselected.png in the ORNUI
  // image folder.
  const wchar_t* pictures;
  // Id of a text, which BuildPageTab turns into the shown tooltip with LoadText.
  const wchar_t* tooltip;
  // Template number of the page. MakePage looks at it before the key, and several entries may
  // share one.
  UINT dialog;
};

// Keys are labels, not indexes: 27, 29 and 31 have no entry. Pages that exist for several devices
// have one key per device and share a dialog, as batteries do with 6, 11 and 15 on 5176.
constexpr CataloguePage kPages[] = {
    {1, L"tools_info", L"TOOLS_INFO_RESOURCES_TOOLTIP", 5180},
    {2, L"tools_indicator", L"TOOLS_INDICATOR_TOOLTIP", 5178},
    {3, L"numpad_alertpref", L"TABLIX_PREFERENCES_TOOLTIP", 5185},
    {4, L"Tablix_btn", L"TABLIX_MEDIAPLAYER_TOOLTIP", 5193},
    {5, L"numpad_connect", L"TABLIX_CONNECTION_TOOLTIP", 5187},
    {6, L"device_battery", L"TABLIX_BATTERIES_TOOLTIP", 5176},
    {7, L"keyboard_hotkey", L"KEYBOARD_HOTKEYSETTINGS_TOOLTIP", 5190},
    {8, L"keyboard_fkey", L"KEYBOARD_FKEYSETTINGS_TOOLTIP", 5190},
    {9, L"keyboard_knav", L"KEYBOARD_KNAVSETTINGS_TOOLTIP", 5192},
    {10, L"keyboard_connect", L"KEYBOARD_CONNECTION_TOOLTIP", 5187},
    {11, L"device_battery", L"KEYBOARD_BATTERIES_TOOLTIP", 5176},
    {12, L"mouse_button", L"MOUSE_BUTTONSETTINGS_TOOLTIP", 5172},
    {13, L"mouse_cursor", L"MOUSE_MOVEMENT_TOOLTIP", 5174},
    {14, L"keyboard_connect", L"MOUSE_CONNECTION_TOOLTIP", 5187},
    {15, L"device_battery", L"MOUSE_BATTERIES_TOOLTIP", 5176},
    {16, L"mouse_gaming", L"MOUSE_GAMING_TOOLTIP", 5195},
    {17, L"numpad_email", L"MOUSE_NOTIFICATIONS_TOOLTIP", 6231},
    {18, L"numpad_email", L"KEYBOARD_NOTIFICATIONS_TOOLTIP", 6231},
    {19, L"numpad_email", L"TABLIX_NOTIFICATIONS_TOOLTIP", 6231},
    {20, L"numpad_alertpref", L"KEYBOARD_PREFERENCES_TOOLTIP", 5185},
    {21, L"keyboard_musiclistmgmt", L"KEYBOARD_MUSICLISTMGMT_TOOLTIP", 6234},
    {22, L"DalvoWheel", L"KEENWHEEL_TOOLTIP", 6236},
    {23, L"AdvancedZoom", L"ADVANCEDZOOM_TOOLTIP", 6237},
    {24, L"mice_orientation", L"ORIENTATION_TOOLTIP", 6238},
    {25, L"ToolsCommMgr", L"COMMUNICATION_MGR_TOOLTIP", 6239},
    {26, L"device_touchpad", L"TOUCHPAD_SCROLLSETTINGS_TOOLTIP", 6241},
    {28, L"device_touchpad", L"DEVICE_TOUCHPAD_TOOLTIP", 6240},
    {30, L"keyboard_inactivekeys", L"KEYBOARD_INACTIVE_KEYS_TOOLTIP", 8173},
    {32, L"QJ", L"QJ_INFORMATION_TOOLTIP", 5259},
    {33, L"QJ", L"QJ_INFORMATION_TOOLTIP", 5259},
    {34, L"QJ", L"QJ_INFORMATION_TOOLTIP", 5259},
    {35, L"mouse_adv", L"MOUSE_ADVANCED_SETTINGS_TOOLTIP", 8196},
    {36, L"Illumination", L"ILLUMINATION_SETTINGS_TOOLTIP", 8199},
    {37, L"NewFeatures", L"NEW_FEATURE_SETTINGS_TOOLTIP", 6299},
    {38, L"lumera", L"SOLAR_DASHBOARD_SETTINGS_TOOLTIP", 6300},
};
// The tools tab's second pair shares keys 1 and 2 with the first.
constexpr CataloguePage kToolsBluetooth = {1, L"tools_bt_info", L"TOOLS_BT_INFO_RESOURCES_TOOLTIP", 5194};
// Handed to BuildPageTab directly, as FindPage(2) would return the indicator page.
constexpr CataloguePage kToolsReceiver = {2, L"QJ", L"QJ_INFORMATION_TOOLTIP", 5259};
// Shares key and dialog with entry 22 and differs in pictures and tooltip, so the wheel rules
// treat both alike.
constexpr CataloguePage kAirWheel = {22, L"VesmiraWheel", L"KEENWHEEL_QK450_TOOLTIP", 6236};

// Returns a pointer into the static table, or null for an unlisted key. Callers that dereference
// it at once rely on passing a literal key that is in the table.
const CataloguePage* FindPage(int key) {
  for (const CataloguePage& page : kPages)
    if (page.key == key) return &page;
  return nullptr;
}

// The page object of a catalogue entry. Each page's own class takes the
// placeholder's place here when it exists.
CPageBase* MakePage(const CataloguePage& entry, int kind, CDeviceVerticalTab* owner, CWnd* parent) {
  // The tools tab's pages share keys 1 and 2: told apart by their dialogs.
  switch (entry.dialog) {
    case CToolsIndicatorSettings::kTemplate:
      return new CToolsIndicatorSettings(owner, parent);
    case CToolsInfoSettings::kTemplate:
      return new CToolsInfoSettings(owner, parent);
    case CToolsBTInfoSettings::kTemplate:
      return new CToolsBTInfoSettings(owner, parent);
    // Serves the tools tab's receiver entry and keys 32 to 34 alike; kind then selects the
    // explanation the page shows.
    case CToolsQJInfoSettings::kTemplate:
      return new CToolsQJInfoSettings(kind, owner, parent);
    case CToolsCommunicationMgrSettings::kTemplate:
      return new CToolsCommunicationMgrSettings(owner, parent);
    case CNewFeatureSettings::kTemplate:
      return new CNewFeatureSettings(owner, parent);
  }
  // Here the key has to decide: 7 and 8 share dialog 5190 but need different classes.
  switch (entry.key) {
    case 12:
      return new CMouseSetting(owner, kAllButtons, parent);
    case 35:
      return new CMouseAdvancedSettings(owner, parent);
    case 22:
      return new CKeenwheelSettings(kind, owner, parent);
    case 7:
      return new CHotKeyKeyboardSetting(owner, parent, kHotKeys);
    case 8:
      return new CKeyboardSetting(owner, parent, kFKeys);
    case 36:
      return new CKeyboardIlluminationSettings(owner, parent);
    case 30:
      return new CKeyboardInActiveSettings(owner, parent);
    case 38:
      return new CKeyboardSolarSettings(owner, parent);
    case 21:
      return new CKeyboardMusicListMgmt(owner, parent);
    case 26:
      return new CMouseTouchPadScrollSettings(owner, parent);
    case 13:
      return new CMouseCursorSettings(owner, parent);
    case 24:
      return new CMouseOrientationSettings(owner, parent);
    case 9:
      return new CKeyboardkNavSettings(owner, parent);
    case 28:
      return new CKeyboardTouchPadSettings(owner, parent);
    case 16:
      return new CMouseGameSettings(owner, parent);
    // One class serves all three devices; kind tells it which one, as it does for the connection,
    // notification and preference pages below.
    case 6:
    case 11:
    case 15:
      return new CDeviceBatterySettings(kind, owner, parent);
    case 5:
    case 10:
    case 14:
      return new CDeviceConnectSettings(kind, owner, parent);
    case 17:
    case 18:
    case 19:
      return new CDeviceNotificationsSettings(kind, owner, parent);
    case 3:
    case 20:
      return new CNumpadPreferences(kind, owner, parent);
    case 4:
      return new CTablixSetting(owner, parent, kHotKeys);
    case 23:
      return new CAdvancedZoomSettings(kind, owner, parent);
    default:
      // An entry added to the table without a case above still gets a page, with its own dialog
      // and tooltip.
      return new CPlaceholderPage(owner, parent, kind, entry.dialog, entry.tooltip);
  }
}

// Translates a tab's key into the kind its pages are built with; a tab that is neither mouse,
// keyboard nor Tablix counts as tools.
int KindOfTab(const CDeviceTab* tab) {
  switch (tab ? tab->m_key : 0) {
    case kMouseTab: return kMouseKind;
    case kKeyboardTab: return kKeyboardKind;
    case kTablixTab: return kTablixKind;
  }
  return kToolsKind;
}

// A null device, or one that is no pointing device, is simply not an air mouse; the cast's null
// result covers the second case.
bool IsAirMouse(IDevice* device) {
  auto* pointing = device ? dynamic_cast<IPointingDevice*>(device) : nullptr;
  return pointing && pointing->IsAirCapable();
}

bool BluetoothAvailable() {
  IBluetoothInterface* bluetooth = s_pEventMgr ? s_pEventMgr->GetBluetoothInterface() : nullptr;
  return bluetooth && bluetooth->IsBluetoothAvailable();
}

}  // namespace

// The steps every page-tab factory takes; kinds: one page per kind given.
static CDeviceVerticalTab* BuildPageTab(CChildView* view, CDeviceTab* tab, const CataloguePage& entry,
                                        std::initializer_list<int> kinds, int key) {
  ornxml::CXMLDialog::SetBackgroundColor(0x02FFFFFF);
  // Returned as a raw pointer and not yet placed in the strip: the caller has to pass it on, as
  // CreateToolsTab does with AppendPage.
  auto* pageTab = new CDeviceVerticalTab(tab->m_pageTabs);
  const CStdStr<wchar_t> folder = view->m_imagesFolder + L"ORNUI\\";
  pageTab->m_selected = std::make_unique<cPicture>(folder + entry.pictures + L"_selected.png");
  pageTab->m_deselected = std::make_unique<cPicture>(folder + entry.pictures + L"_deselected.png");
  for (int kind : kinds) pageTab->m_pages.push_back(MakePage(entry, kind, pageTab, view));
  // The last page built becomes the current one: two kinds give 1, one gives 0. With no kinds the
  // result is -1, because the size is made signed before the subtraction.
  pageTab->m_currentPage = static_cast<int>(pageTab->m_pages.size()) - 1;
  pageTab->m_key = key;
  // Taken from the strip's count at this moment, so tabs built in a row must be appended one by
  // one or they would get the same rectangle.
  pageTab->m_rect = CVerticalTabControl::TabRect(tab->m_pageTabs->GetCount());
  pageTab->m_tooltip = LoadText(entry.tooltip);
  return pageTab;
}

// Builds a page tab for any catalogue key. Keys that stand for the same page on different devices
// go to a shared factory, where the tab decides and not the key: asking for 14 on a keyboard tab
// yields the tab with key 10.
CDeviceVerticalTab* CChildView::CreatePageTab(CDeviceTab* tab, int key, IDevice* device) {
  if (!tab) return nullptr;
  const int kind = KindOfTab(tab);
  switch (key) {
    case 5:
    case 10:
    case 14:
      return CreateConnectPageTab(tab, device);
    case 6:
    case 11:
    case 15:
      return CreateBatteryPageTab(tab, device);
    case 17:
    case 18:
    case 19:
      return CreateNotificationsPageTab(tab, device);
    case 3:
    case 20:
      return CreatePreferencesPageTab(tab, device);
    case 32:
    case 33:
    case 34:
      return CreateReceiverInfoPageTab(tab, device);
    case 22:
      return CreateWheelPageTab(tab, device);
  }
  const CataloguePage* entry = FindPage(key);
  // An unlisted key such as 27 gives null, so a caller has to allow for no tab even when its own
  // tab is valid.
  return entry ? BuildPageTab(this, tab, *entry, {kind}, key) : nullptr;
}

// Defines a factory for pages that need nothing but the tab's kind. The table lookup is
// dereferenced unchecked, so the key given must be listed in kPages.
#define ORNUI_SIMPLE_FACTORY(name, key)                                                \
  CDeviceVerticalTab* CChildView::name(CDeviceTab* tab, IDevice*) {                    \
    return tab ? BuildPageTab(this, tab, *FindPage(key), {KindOfTab(tab)}, key) : nullptr; \
  }
ORNUI_SIMPLE_FACTORY(CreateHotKeyPageTab, 7)
ORNUI_SIMPLE_FACTORY(CreateFKeyPageTab, 8)
ORNUI_SIMPLE_FACTORY(CreateKNavPageTab, 9)
ORNUI_SIMPLE_FACTORY(CreateKeyboardTouchPadPageTab, 28)
ORNUI_SIMPLE_FACTORY(CreateInactiveKeysPageTab, 30)
ORNUI_SIMPLE_FACTORY(CreateSolarPageTab, 38)
ORNUI_SIMPLE_FACTORY(CreateNewFeaturesPageTab, 37)
ORNUI_SIMPLE_FACTORY(CreateMouseButtonsPageTab, 12)
ORNUI_SIMPLE_FACTORY(CreateMouseMovementPageTab, 13)
ORNUI_SIMPLE_FACTORY(CreateMouseGamingPageTab, 16)
ORNUI_SIMPLE_FACTORY(CreateOrientationPageTab, 24)
ORNUI_SIMPLE_FACTORY(CreateTouchPadScrollPageTab, 26)
ORNUI_SIMPLE_FACTORY(CreateCommMgrPageTab, 25)
ORNUI_SIMPLE_FACTORY(CreateMouseAdvancedPageTab, 35)
ORNUI_SIMPLE_FACTORY(CreateZoomPageTab, 23)
#undef ORNUI_SIMPLE_FACTORY

// The pages only a keyboard tab has get a page tab without a page elsewhere.
CDeviceVerticalTab* CChildView::CreateMusicListPageTab(CDeviceTab* tab, IDevice*) {
  if (!tab) return nullptr;
  if (tab->m_key == kKeyboardTab) return BuildPageTab(this, tab, *FindPage(21), {kKeyboardKind}, 21);
  // The empty list still yields pictures, tooltip and key, but no page, and m_currentPage is -1.
  return BuildPageTab(this, tab, *FindPage(21), {}, 21);
}

CDeviceVerticalTab* CChildView::CreateIlluminationPageTab(CDeviceTab* tab, IDevice*) {
  if (!tab) return nullptr;
  if (tab->m_key == kKeyboardTab) return BuildPageTab(this, tab, *FindPage(36), {kKeyboardKind}, 36);
  return BuildPageTab(this, tab, *FindPage(36), {}, 36);
}

CDeviceVerticalTab* CChildView::CreateConnectPageTab(CDeviceTab* tab, IDevice*) {
  if (!tab) return nullptr;
  switch (tab->m_key) {
    case kKeyboardTab: return BuildPageTab(this, tab, *FindPage(10), {kKeyboardKind}, 10);
    // The one page tab with two pages: mouse at index 0 and Tablix at index 1. The order matters,
    // since the last one becomes the current page.
    case kTablixTab: return BuildPageTab(this, tab, *FindPage(5), {kMouseKind, kTablixKind}, 5);
  }
  // A tab that is neither keyboard nor Tablix falls through to the mouse's entry; the battery,
  // notification and receiver factories do the same.
  return BuildPageTab(this, tab, *FindPage(14), {kMouseKind}, 14);
}

CDeviceVerticalTab* CChildView::CreateBatteryPageTab(CDeviceTab* tab, IDevice*) {
  if (!tab) return nullptr;
  switch (tab->m_key) {
    case kTablixTab: return BuildPageTab(this, tab, *FindPage(6), {kTablixKind}, 6);
    case kKeyboardTab: return BuildPageTab(this, tab, *FindPage(11), {kKeyboardKind}, 11);
  }
  return BuildPageTab(this, tab, *FindPage(15), {kMouseKind}, 15);
}

CDeviceVerticalTab* CChildView::CreateNotificationsPageTab(CDeviceTab* tab, IDevice*) {
  if (!tab) return nullptr;
  switch (tab->m_key) {
    case kTablixTab: return BuildPageTab(this, tab, *FindPage(19), {kTablixKind}, 19);
    case kKeyboardTab: return BuildPageTab(this, tab, *FindPage(18), {kKeyboardKind}, 18);
  }
  return BuildPageTab(this, tab, *FindPage(17), {kMouseKind}, 17);
}

// The keys do not follow the order of the tabs: 32 is the keyboard, 33 the mouse and 34 the
// Tablix.
CDeviceVerticalTab* CChildView::CreateReceiverInfoPageTab(CDeviceTab* tab, IDevice*) {
  if (!tab) return nullptr;
  switch (tab->m_key) {
    case kTablixTab: return BuildPageTab(this, tab, *FindPage(34), {kTablixKind}, 34);
    case kKeyboardTab: return BuildPageTab(this, tab, *FindPage(32), {kKeyboardKind}, 32);
  }
  return BuildPageTab(this, tab, *FindPage(33), {kMouseKind}, 33);
}

CDeviceVerticalTab* CChildView::CreatePreferencesPageTab(CDeviceTab* tab, IDevice*) {
  if (!tab) return nullptr;
  if (tab->m_key == kKeyboardTab) return BuildPageTab(this, tab, *FindPage(20), {kKeyboardKind}, 20);
  // Unlike the other shared factories, this one falls back to the Tablix entry, also for a mouse
  // tab.
  return BuildPageTab(this, tab, *FindPage(3), {kTablixKind}, 3);
}

CDeviceVerticalTab* CChildView::CreateWheelPageTab(CDeviceTab* tab, IDevice* device) {
  if (!tab) return nullptr;
  // The one factory here that looks at the device itself. A null device gets the ordinary wheel
  // entry, and both variants carry key 22.
  return BuildPageTab(this, tab, IsAirMouse(device) ? kAirWheel : *FindPage(22), {KindOfTab(tab)}, 22);
}

// --- device tabs ---------------------------------------------------------------------
static CDeviceTab* BuildDeviceTab(CChildView* view, int key, IDevice* device, int position, const wchar_t* caption,
                                  const wchar_t* tooltip) {
  // Counted before the new tab is constructed, so n is the slot after the tabs already there.
  const int n = view->m_tabs->GetCount();
  auto* tab = new CDeviceTab(view->m_tabs.get(), key, device, position);
  // A negative position places the tab after the existing ones. For any other value the rectangle
  // is not set here; the position has gone to the constructor.
  if (position < 0) tab->m_rect = CHorizontalTabControl::TabRect(n);
  const CStdStr<wchar_t> folder = view->m_imagesFolder + L"ORNUI\\";
  tab->m_selected = std::make_unique<cPicture>(folder + L"device_selected.png");
  tab->m_deselected = std::make_unique<cPicture>(folder + L"device_deselected.png");
  // Caption and tooltip arrive as text ids and are looked up here, so callers pass names such as
  // L"MYMOUSE".
  tab->m_text = LoadText(caption);
  tab->m_tooltip = LoadText(tooltip);
  return tab;
}

CDeviceTab* CChildView::CreateToolsTab() {
  CDeviceTab* tab = BuildDeviceTab(this, kToolsTab, nullptr, -1, L"TOOLS", L"TOOLS_TOOLTIP");
  // Replaces the rectangle from BuildDeviceTab: the tools tab takes the first slot however many
  // tabs exist.
  tab->m_rect = CHorizontalTabControl::TabRect(0);
  AppendPage(tab, BuildPageTab(this, tab, *FindPage(1), {kToolsKind}, 1));
  AppendPage(tab, BuildPageTab(this, tab, *FindPage(2), {kToolsKind}, 2));
  // Uses key 1 a second time, as the receiver page below does with key 2. On this tab a key alone
  // therefore does not tell two page tabs apart.
  if (BluetoothAvailable()) AppendPage(tab, BuildPageTab(this, tab, kToolsBluetooth, {kToolsKind}, 1));
  if (s_pEventMgr && s_pEventMgr->HasWeaveLevel4Receiver())
    AppendPage(tab, BuildPageTab(this, tab, kToolsReceiver, {kToolsKind}, 2));
  // Comes after the fixed pages and goes through the presence rule, with no device, instead of
  // building the page directly.
  if (HasCommMgrKeyboard()) UpdateCommMgrPage(tab, nullptr);
  // Selected once all pages are in; index 0 is the information page appended first.
  tab->m_pageTabs->SelectPageTab(0);
  return tab;
}

CDeviceTab* CChildView::CreateTablixTab(IDevice* device, int position) {
  CDeviceTab* tab = BuildDeviceTab(this, kTablixTab, device, position, L"MYTABLIX", L"TABLIX_TOOLTIP");
  // Appended without a presence rule, and UpdateTablixPages does not deal with key 4, so this page
  // is there whatever the device reports.
  AppendPage(tab, BuildPageTab(this, tab, *FindPage(4), {kTablixKind}, 4));
  tab->m_pageTabs->SelectPageTab(0);
  return tab;
}

CDeviceTab* CChildView::CreateKeyboardTab(IDevice* device, int position) {
  // Comes back without pages; BuildKeyboardPages or UpdateKeyboardPages adds them for the device.
  return BuildDeviceTab(this, kKeyboardTab, device, position, L"MYKEYBOARD", L"MYKEYBOARD_TOOLTIP");
}

CDeviceTab* CChildView::CreateMouseTab(IDevice* device, int position) {
  // Also starts without pages, which UpdateMousePages supplies.
  return BuildDeviceTab(this, kMouseTab, device, position, L"MYMOUSE", L"MYMOUSE_TOOLTIP");
}

// --- page strips ----------------------------------------------------------------------
void CChildView::BuildKeyboardPages(CDeviceTab* tab, IDevice* device) {
  if (!tab) return;
  // Starts from a fresh strip, whereas UpdateKeyboardPages alone works on the page tabs already
  // there.
  tab->ReplacePageStrip();
  UpdateKeyboardPages(tab, device);
  // The strip can still be empty, for instance when device is null and the update returned at
  // once; then there is nothing to select.
  if (tab->m_pageTabs->GetCount() > 0) tab->m_pageTabs->SelectPageTab(0);
}

void CChildView::UpdateKeyboardPages(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  UpdateHotKeyPage(tab, device);
  UpdateFKeyPage(tab, device);
  UpdateKNavPage(tab, device);
  UpdateKeyboardTouchPadPage(tab, device);
  UpdateWheelPage(tab, device);
  UpdatePreferencesPage(tab, device);
  UpdateMusicListPage(tab, device);
  UpdateNotificationsPage(tab, device);
  UpdateConnectPage(tab, device);
  UpdateBatteryPage(tab, device);
  UpdateZoomPage(tab, device, nullptr);
  UpdateInactiveKeysPage(tab, device);
  UpdateReceiverInfoPage(tab, device);
  UpdateIlluminationPage(tab, device);
  UpdateSolarPage(tab, device);
  UpdateNewFeaturesPage(tab, device);
  // Has to come last, so that pages the rules above have just added receive the device too.
  SetDeviceOnPages(tab, device);
}

// Runs far fewer rules than the keyboard and mouse tabs; the media player page is not among them
// because CreateTablixTab has already added it.
void CChildView::UpdateTablixPages(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  UpdatePreferencesPage(tab, device);
  UpdateNotificationsPage(tab, device);
  UpdateBatteryPage(tab, device);
  UpdateReceiverInfoPage(tab, device);
  UpdateNewFeaturesPage(tab, device);
  SetDeviceOnPages(tab, device);
}

// The wheel, zoom, connection and battery rules are shared with the keyboard tab, so a change in
// one of them affects both kinds of tab.
void CChildView::UpdateMousePages(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  UpdateMouseButtonsPage(tab, device);
  UpdateMouseMovementPage(tab, device);
  UpdateWheelPage(tab, device);
  UpdateNotificationsPage(tab, device);
  UpdateTouchPadScrollPage(tab, device);
  UpdateConnectPage(tab, device);
  UpdateBatteryPage(tab, device);
  UpdateZoomPage(tab, device, nullptr);
  UpdateOrientationPage(tab, device);
  UpdateMouseGamingPage(tab, device);
  UpdateReceiverInfoPage(tab, device);
  // Of the three device tabs only the mouse's runs this rule, which both adds and removes its page
  // tab.
  UpdateMouseAdvancedPage(tab, device);
  UpdateNewFeaturesPage(tab, device);
  SetDeviceOnPages(tab, device);
}

CDeviceTab* CChildView::TabForPage(CPageBase* page) { return page ? page->GetOwnerDeviceTab() : nullptr; }

void CChildView::RefreshKeyboardPages(CPageBase* page) {
  // A page without a window is ignored, so a refresh asked for before its dialog exists changes
  // nothing.
  if (!page || !page->GetSafeHwnd()) return;
  CDeviceTab* tab = TabForPage(page);
  // Tab and device are both taken from the page before the rules run, and the page is not touched
  // afterwards: a rule may remove page tabs.
  if (IDevice* device = page->GetCurrentDevice(); tab && device) UpdateKeyboardPages(tab, device);
}

void CChildView::RefreshTablixPages(CPageBase* page) {
  if (!page || !page->GetSafeHwnd()) return;
  CDeviceTab* tab = TabForPage(page);
  if (IDevice* device = page->GetCurrentDevice(); tab && device) UpdateTablixPages(tab, device);
}

void CChildView::RefreshMousePages(CPageBase* page) {
  if (!page || !page->GetSafeHwnd()) return;
  CDeviceTab* tab = TabForPage(page);
  // Passes the page's own current device, which need not be the one the tab was created with.
  if (IDevice* device = page->GetCurrentDevice(); tab && device) UpdateMousePages(tab, device);
}

void CChildView::SetDeviceOnPages(CDeviceTab* tab, IDevice* device) {
  if (!tab) return;
  // Visits all pages of all page tabs, not just the visible one. Pages whose window does not exist
  // yet are skipped and do not learn of the device here.
  for (CDeviceVerticalTab* pageTab : tab->m_pageTabs->m_tabs)
    for (CPageBase* page : pageTab->m_pages)
      if (page->GetSafeHwnd()) page->SetDevice(device);
}

void CChildView::UpdateMouseAdvancedPage(CDeviceTab* tab, IDevice* device) {
  if (!tab || !device) return;
  const LONG tier = device->GetAppTier();
  // Tiers 1 and 2 want the page, any other tier does not. Tier 1 on a tab without key 35 adds it,
  // tier 2 with the page present changes nothing, and tier 0 removes it.
  if (tier == 1 || tier == 2) {
    // The search keeps a repeated update from adding a second copy.
    if (!tab->m_pageTabs->FindTab(35)) AddMouseAdvancedPage(tab);
  } else if (tab->m_key == kMouseTab) {
    // Reached for a mouse tab only; on another kind of tab an existing page is left alone.
    tab->RemovePageTabs(35);
  }
}

void CChildView::AddMouseAdvancedPage(CDeviceTab* tab) {
  // Checks neither for a null tab nor for an existing page: both tests belong to the caller, as in
  // UpdateMouseAdvancedPage.
  AppendPage(tab, CreateMouseAdvancedPageTab(tab, tab->m_device));
}

}  // namespace ornui
