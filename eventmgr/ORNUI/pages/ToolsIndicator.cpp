/*
 * Carries program-wide options between the event manager's text map and the page's check boxes.
 * ReadOptions fills m_values and sets the boxes from it; a click goes the other way through
 * StoreBox, which keeps the box as "1" or "0" and hands it to the manager. Opening the page and
 * restoring defaults both end by sending the boxes their own click commands, so the side effects
 * of a click (greyed boxes, the broadcast, the message to the main window) follow from the values
 * just read. The read must come first, because those handlers store whatever the boxes show.
 * Without an event manager the page still opens.
 */
#include "ToolsIndicator.h"

#include "FileName.h"
#include "Module.h"
#include "Registry.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 6076, kSoftwareHeading = 6074, kTrayIcon = 6072, kWebUpdates = 6075, kCheckNow = 8059,
               kConfigure = 8056, kDiagnosticLabel = 8213, kDiagnostics = 8041, kRestore = 6130,
               kIndicatorsHeading = 6070, kShowKeyboard = 6273, kShowBattery = 6274, kShowVolume = 6275,
               kShowKey = 6276, kBeep = 6193, kShowTray = 6194, kShowPopup = 6195, kShowKeyboardMirror = 6192,
               kSoftwareHelp = 7027, kIndicatorsHelp = 7028;

using Option = CToolsIndicatorSettings::Option;

// Indexed by Option, so the order here and in the enum must stay the same: index 7 is kOptTrayIcon
// and "ShowTrayIcon". ReadOptions loops up to kOptionCount, so a new enumerator needs its name at
// the same place.
constexpr const wchar_t* kOptionNames[] = {
    L"ShowKeyboardSettings", L"ShowBatteryStatusSettings", L"ShowVolumeSettings", L"ShowKeySettings",
    L"BeepKeyboardSettings", L"ShowKeyboardTraySettings", L"ShowKeyboardPopupSettings", L"ShowTrayIcon",
    L"ShowDeviceConnectionSettings", L"ShowFunctionKeySettings", L"OSDWindowPosition"};

// How a value becomes a box's state: checked unless "0", or only when "1".
bool NotZero(const CStdStr<wchar_t>& value) { return _wcsicmp(value.c_str(), L"0") != 0; }
// The two tests differ for empty or odd text: "" checks a NotZero box but leaves an IsOne box
// clear. The choice of helper thus decides how an option without a value looks.
bool IsOne(const CStdStr<wchar_t>& value) { return _wcsicmp(value.c_str(), L"1") == 0; }

// The lock-key plug-in beside the host program, and a keyboard that asks
// for its tray and pop-up indicators.
int DecideKeyboardTrayOptions() {
  // The constructor keeps this 0 as the final answer, so the event manager must exist before the
  // first page is made.
  if (!s_pEventMgr) return 0;
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  CStdStr<wchar_t> plugin = path;
  // Cuts after the last backslash: "C:\App\Host.exe" becomes "C:\App\", to which the plug-in's
  // relative path is added.
  plugin = plugin.substr(0, plugin.rfind(L'\\') + 1) + L"Macros\\KeyLampAction.dll";
  if (!CFileName::FileExists(plugin.c_str())) return 0;
  // Walks the keyboards by index until the manager returns null; the first one that asks ends the
  // search.
  for (int n = 0;; ++n) {
    IDevice* device = s_pEventMgr->GetDeviceOfClass(kKeyboardDevice, n);
    if (!device) return 0;
    auto* keyboard = dynamic_cast<IKeyboardDevice*>(device);
    bool asks = false;
    // The call must succeed and the value must be true as well; otherwise the next keyboard is
    // tried.
    if (keyboard && keyboard->GetParamBool(L"ShowKeyboardTrayPopupSettings", asks) && asks) return 1;
  }
}

}  // namespace

int CToolsIndicatorSettings::KeyboardTrayOptionsAvailable = -1;

// The index is not checked: kOptionCount is a count and has no name.
const wchar_t* CToolsIndicatorSettings::OptionName(Option option) { return kOptionNames[option]; }

IMPLEMENT_DYNAMIC(CToolsIndicatorSettings, CPageBase)

BEGIN_MESSAGE_MAP(CToolsIndicatorSettings, CPageBase)
  ON_BN_CLICKED(kShowKeyboard, OnShowKeyboardSettings)
  ON_BN_CLICKED(kShowKeyboardMirror, OnShowKeyboardSettings)
  ON_BN_CLICKED(kShowTray, OnShowAllTrayLockIcons)
  ON_BN_CLICKED(kShowPopup, OnShowKeyboardPopup)
  ON_BN_CLICKED(kBeep, OnBeepKeyboard)
  ON_BN_CLICKED(kTrayIcon, OnShowTrayIcon)
  ON_BN_CLICKED(kShowBattery, OnShowBattery)
  ON_BN_CLICKED(kShowVolume, OnShowVolume)
  ON_BN_CLICKED(kShowKey, OnShowKey)
  ON_BN_CLICKED(kCheckNow, OnCheckUpdates)
  ON_BN_CLICKED(kConfigure, OnConfigureUpdates)
  ON_BN_CLICKED(kDiagnostics, OnDiagnostics)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kSoftwareHelp, OnSoftwareHelp)
  ON_BN_CLICKED(kIndicatorsHelp, OnIndicatorsHelp)
END_MESSAGE_MAP()

CToolsIndicatorSettings::CToolsIndicatorSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kTrayIcon;
  m_lastTabStop = kRestore;
  // The static outlives the page, so a keyboard attached after the first page was made does not
  // change the answer.
  if (KeyboardTrayOptionsAvailable == -1) KeyboardTrayOptionsAvailable = DecideKeyboardTrayOptions();
}

void CToolsIndicatorSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  // Data exchange runs again with each UpdateData; the handle test keeps an already attached
  // button from being subclassed twice.
  if (!m_softwareHelp.GetSafeHwnd()) m_softwareHelp.SubclassDlgItem(kSoftwareHelp, this);
  if (!m_indicatorsHelp.GetSafeHwnd()) m_indicatorsHelp.SubclassDlgItem(kIndicatorsHelp, this);
}

BOOL CToolsIndicatorSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  UpdateIndicatorVisibility();
  ReadOptions();
  // Must follow ReadOptions, or the handlers would store the template's check marks over the
  // options. Opening the page therefore rewrites these eight options as plain "1" or "0": an empty
  // battery option becomes "1".
  RunBoxCommands({kShowKeyboard, kShowTray, kShowPopup, kBeep, kTrayIcon, kShowBattery, kShowVolume, kShowKey});
  PlaceHelpButton(kSoftwareHeading, kSoftwareHelp, false);
  PlaceHelpButton(kIndicatorsHeading, kIndicatorsHelp, false);
  return TRUE;
}

void CToolsIndicatorSettings::UpdateIndicatorVisibility() {
  ShowItems({kIndicatorsHeading, kBeep, kShowKeyboard, kShowBattery, kShowVolume, kShowKey}, true);
  ShowItems({kShowKeyboardMirror}, false);
  const bool keyboard = s_pEventMgr && s_pEventMgr->GetDeviceOfClass(kKeyboardDevice, 0);
  // The value can no longer be -1 here, since the constructor has decided it; hence the plain test
  // against 0.
  ShowItems({kShowTray, kShowPopup}, keyboard && KeyboardTrayOptionsAvailable != 0);
}

void CToolsIndicatorSettings::ReadOptions() {
  for (int i = 0; i < kOptionCount; ++i) {
    // Cleared first, so a value the manager does not fill stays empty instead of keeping the
    // previous text.
    m_values[i].clear();
    if (s_pEventMgr) s_pEventMgr->GetOptionText(kOptionNames[i], m_values[i], false);
  }
  CheckItem(kShowKeyboard, NotZero(m_values[kOptShowKeyboard]));
  CheckItem(kShowKeyboardMirror, NotZero(m_values[kOptShowKeyboard]));
  CheckItem(kShowBattery, NotZero(m_values[kOptShowBattery]));
  CheckItem(kShowVolume, NotZero(m_values[kOptShowVolume]));
  CheckItem(kShowKey, NotZero(m_values[kOptShowKey]));
  CheckItem(kShowTray, NotZero(m_values[kOptShowTray]));
  CheckItem(kShowPopup, NotZero(m_values[kOptShowPopup]));
  CheckItem(kBeep, IsOne(m_values[kOptBeep]));
  CheckItem(kTrayIcon, IsOne(m_values[kOptTrayIcon]));

  CStdStr<wchar_t> folder;
  CRegistry registry(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\VM6\\", true);
  if (registry.IsValid()) registry.ReadStringValue(L"QXInstallLocation", folder);
  const CStdStr<wchar_t> updater = folder + L"\\ZEZudoz.exe";
  // Without the empty test a missing registry value would leave "\ZEZudoz.exe", a path at the root
  // of the current drive.
  ShowItems({kWebUpdates, kCheckNow, kConfigure}, !folder.empty() && CFileName::FileExists(updater.c_str()));
  ShowItems({kDiagnosticLabel, kDiagnostics}, false);
}

// The caller must pair the box with its own option; nothing here checks that they belong together.
void CToolsIndicatorSettings::StoreBox(UINT id, Option option) {
  m_values[option] = IsItemChecked(id) ? L"1" : L"0";
  if (s_pEventMgr) s_pEventMgr->SetOptionText(kOptionNames[option], m_values[option]);
}

void CToolsIndicatorSettings::RunBoxCommands(std::initializer_list<UINT> ids) {
  // SendMessageW returns after the handler has run, so the commands take effect in list order.
  // BN_CLICKED with a zero lParam still reaches the ON_BN_CLICKED entries, even for a box that is
  // greyed.
  for (UINT id : ids) SendMessageW(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

void CToolsIndicatorSettings::OnShowKeyboardSettings() {
  StoreBox(kShowKeyboard, kOptShowKeyboard);
  CheckItem(kShowKeyboardMirror, IsItemChecked(kShowKeyboard));
  // Greying leaves the three dependent options as stored, so their check marks return when the
  // main box is checked again.
  EnableItems({kShowBattery, kShowVolume, kShowKey}, IsItemChecked(kShowKeyboard));
}

void CToolsIndicatorSettings::OnShowAllTrayLockIcons() {
  StoreBox(kShowTray, kOptShowTray);
  // Windows gives the same number to every program that registers this name, which is how
  // listeners recognise the message; 0 means registration failed and nothing is sent.
  if (const UINT message = ::RegisterWindowMessageW(L"VelmarisShowAllTrayLockIcons")) {
    DWORD recipients = BSM_APPLICATIONS;
    ::BroadcastSystemMessageW(BSF_POSTMESSAGE | BSF_FORCEIFHUNG, &recipients, message,
                              IsItemChecked(kShowTray) ? 1 : 0, 0);
  }
}

void CToolsIndicatorSettings::OnShowKeyboardPopup() { StoreBox(kShowPopup, kOptShowPopup); }
void CToolsIndicatorSettings::OnBeepKeyboard() { StoreBox(kBeep, kOptBeep); }
void CToolsIndicatorSettings::OnShowBattery() { StoreBox(kShowBattery, kOptShowBattery); }
void CToolsIndicatorSettings::OnShowVolume() { StoreBox(kShowVolume, kOptShowVolume); }
void CToolsIndicatorSettings::OnShowKey() { StoreBox(kShowKey, kOptShowKey); }

void CToolsIndicatorSettings::OnShowTrayIcon() {
  StoreBox(kTrayIcon, kOptTrayIcon);
  // Sent after the option is stored, so the new value is already in place while the window handles
  // the message.
  if (HWND main = ::FindWindowW(L"BrantorMainWndClass", nullptr)) ::SendMessageW(main, 0x8D1E, 0, 0);
}

void CToolsIndicatorSettings::OnCheckUpdates() {
  if (s_pEventMgr) s_pEventMgr->LaunchUpdater(L"/check /po:0 ", false);
}

void CToolsIndicatorSettings::OnConfigureUpdates() {
  if (s_pEventMgr) s_pEventMgr->LaunchUpdater(L"/configure /po:0 ", false);
}

void CToolsIndicatorSettings::OnDiagnostics() {
  if (s_pEventMgr) s_pEventMgr->LaunchDeviceCheck();
}

// Gathers the values in m_values first, then writes them to the manager, and lets ReadOptions and
// the box commands bring the page into line.
void CToolsIndicatorSettings::OnRestoreDefaults() {
  auto restore = [&](Option option) {
    m_values[option].clear();
    if (s_pEventMgr) s_pEventMgr->GetOptionText(kOptionNames[option], m_values[option], true);
  };
  restore(kOptShowKeyboard);
  CRegistry registry(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", true);
  CStdStr<wchar_t> tray;
  // "no" in any letter case gives "0" and any other text "1". If the value cannot be read, the
  // tray option keeps what m_values held.
  if (registry.IsValid() && registry.ReadStringValue(L"ShowTrayIcon", tray) == 0)
    m_values[kOptTrayIcon] = _wcsicmp(tray.c_str(), L"no") == 0 ? L"0" : L"1";
  constexpr Option kRest[] = {kOptBeep,       kOptShowTray,   kOptShowPopup,      kOptShowBattery,
                              kOptShowVolume, kOptShowKey,    kOptShowConnection, kOptShowFunctionKey};
  for (Option option : kRest) restore(option);
  if (s_pEventMgr) {
    s_pEventMgr->SetOptionText(kOptionNames[kOptShowKeyboard], m_values[kOptShowKeyboard]);
    s_pEventMgr->SetOptionText(kOptionNames[kOptTrayIcon], m_values[kOptTrayIcon]);
    for (Option option : kRest) s_pEventMgr->SetOptionText(kOptionNames[option], m_values[option]);
    s_pEventMgr->SetOptionText(kOptionNames[kOptOsdPosition], L"0");
  }
  // Reads back from the manager, so the writes above must be finished; otherwise the old values
  // would return to the boxes.
  ReadOptions();
  RunBoxCommands({kShowKeyboard, kBeep, kShowTray, kShowPopup, kTrayIcon, kShowBattery, kShowVolume, kShowKey});
}

}  // namespace ornui
