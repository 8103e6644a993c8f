/*
 * Shows versions, texts and pictures, and starts outside programs whose path or address comes from
 * the registry, the text table or the host program's folder. The click handlers look their target
 * up at the moment of the click, and those that depend on a lookup do nothing when it fails. Each
 * OnInitDialog calls the base class first, since the controls must exist before they are filled,
 * hidden or measured. The PS/2 installation has the widest effect: it withdraws the offer in the
 * shared event manager, starts the configuration program and asks the child view to cancel, which
 * deletes the pages.
 */
#include "ToolsInfo.h"

#include "AfxGdi.h"
#include "BluetoothInterface.h"
#include "ChildView.h"
#include "FileName.h"
#include "Launch.h"
#include "Module.h"
#include "Registry.h"
#include "VerInfo.h"

namespace ornui {

using namespace orn;

namespace {

// The information page.
constexpr UINT kInfoTitle = 6139, kSupportHeading = 6196, kSupportText = 6198, kSupport = 6085,
               kPs2Heading = 6194, kInstallPs2 = 6294, kSaveReports = 6295, kProductTitle = 6081,
               kVersion = 6087, kDriverVersion = 6203, kNotice = 6091, kGuideHeading = 6193, kGuideText = 6195,
               kGuide = 6076, kInfoHelp = 8250;
// The Bluetooth page.
constexpr UINT kBluetoothTitle = 6083, kBluetoothPlace = 6206, kTroubleshoot = 6095;
constexpr WORD kBluetoothBitmap = 5200;
// The receiver page.
constexpr UINT kReceiverText = 6279, kOpenUtility = 6280, kLearnMore = 6288;

// The folder of the host program, with its backslash.
CStdStr<wchar_t> HostFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  CStdStr<wchar_t> folder = path;
  // For "C:\App\Host.exe" the last backslash is at 6, so seven characters stay: "C:\App\".
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

}  // namespace

// --- information ---------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CToolsInfoSettings, CPageBase)

BEGIN_MESSAGE_MAP(CToolsInfoSettings, CPageBase)
  ON_BN_CLICKED(kSupport, OnSupportDownloads)
  ON_BN_CLICKED(kInstallPs2, OnInstallPS2Driver)
  ON_BN_CLICKED(kSaveReports, OnSaveSystemReports)
  ON_BN_CLICKED(kInfoHelp, OnHelp)
END_MESSAGE_MAP()

CToolsInfoSettings::CToolsInfoSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kSupport;
  m_lastTabStop = kSaveReports;
}

void CToolsInfoSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  // Attached once, although data exchange can run many times during the page's life.
  if (!m_help.GetSafeHwnd()) m_help.SubclassDlgItem(kInfoHelp, this);
}

CStdStr<wchar_t> CToolsInfoSettings::ShownDriverVersion(CStdStr<wchar_t> version) {
  while (!version.empty() && version.back() == L' ') version.pop_back();
  // "9.80.00" has its first ".00" at 4, and 4 + 3 is the length 7, so "9.80" is shown. In
  // "5.00.00" the first one is at 1, not at the end, and the text stays whole.
  const size_t at = version.find(L".00");
  if (at != CStdStr<wchar_t>::npos && at + 3 == version.size()) version.erase(at);
  return version;
}

CStdStr<wchar_t> CToolsInfoSettings::Ps2Arguments(bool mouse, bool keyboard) {
  CStdStr<wchar_t> arguments;
  // The trailing blank separates the two switches: both give "-PS2MOU:ON -PS2KBD:ON", neither
  // gives an empty string.
  if (mouse) arguments = L"-PS2MOU:ON ";
  if (keyboard) arguments += L"-PS2KBD:ON";
  return arguments;
}

BOOL CToolsInfoSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kInfoTitle;
  if (m_oem)
    ShowItems({kSupportHeading, kSupportText, kGuideHeading, kSupport, kGuideText, kGuide, kNotice, kProductTitle},
              false);
  wchar_t program[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  CStdStr<wchar_t> version;
  CVerInfo(program).GetField(VERFIELD_PRODUCT_VERSION, version);
  SetDlgItemText(kVersion, version.c_str());
  EnableItems({kInstallPs2}, s_pEventMgr && s_pEventMgr->CanOfferPs2Driver());
  CStdStr<wchar_t> driver;
  if (s_pEventMgr) s_pEventMgr->GetDriverVersion(driver);
  // An empty version, as when there is no event manager, passes through the trimming unchanged and
  // leaves the field blank.
  SetDlgItemText(kDriverVersion, ShownDriverVersion(driver).c_str());
  ShowItems({kGuideHeading, kGuideText, kGuide}, false);
  // Both are needed: OEM support of 1 and a text entry of exactly "1". Either one alone leaves the
  // support rows as they are.
  if (TDib::GetOEMSupport() == 1 && LoadText(L"IDS_HIDE_TOOLS_INFO_ERGO") == L"1")
    ShowItems({kSupportHeading, kSupportText, kSupport}, false);
  PlaceHelpButton(kPs2Heading, kInfoHelp, false);
  return TRUE;
}

void CToolsInfoSettings::OnSupportDownloads() {
  CString address;
  if (FindText(L"IDS_VELMARIS_SUPPORT_DOWNLOAD", address) && !address.IsEmpty()) ShellOpen(address, L"", nullptr);
}

void CToolsInfoSettings::OnInstallPS2Driver() {
  // Copied to a local because the message box keeps dispatching messages, and this page may be
  // deleted before it returns. Until IsWindow has confirmed the handle, no member may be touched.
  HWND self = m_hWnd;
  if (s_pEventMgr) s_pEventMgr->SetUpdateMode(1);
  const int answer = ::MessageBoxW(self, LoadText(L"IDS_PS2_WARNING_MSG"), LoadText(L"IDS_VELMARIS_CAPTION"),
                                   MB_OKCANCEL | MB_ICONINFORMATION);
  // Ends the update mode begun before the box, whatever the answer; the manager is tested again
  // because it may have gone in the meantime.
  if (s_pEventMgr) s_pEventMgr->SetUpdateMode(0);
  // The window may have gone with its device tabs while the box was open.
  if (answer != IDOK || !s_pEventMgr || !::IsWindow(self)) return;
  CRegistryClass registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  // A missing key or an empty path ends the handler before anything has changed, so the button
  // stays usable.
  if (!registry.KeyExists(L"SOFTWARE\\Tarvello\\CWDRV") || !registry.SetKey(L"SOFTWARE\\Tarvello\\CWDRV", 0)) return;
  const CString program = registry.ReadString(L"ConfigPath", L"");
  if (program.IsEmpty()) return;
  bool mouse = false, keyboard = false;
  s_pEventMgr->GetPs2DriverCandidates(mouse, keyboard);
  EnableItems({kInstallPs2}, false);
  // The manager remembers the withdrawal: OnInitDialog asks CanOfferPs2Driver, so a page built
  // later opens with the button greyed as well.
  s_pEventMgr->SetCanOfferPs2Driver(false);
  ShellOpen(program, Ps2Arguments(mouse, keyboard).c_str(), nullptr);
  // Cancel deletes the pages, this one and its button among them: it runs
  // once this click's handling has returned.
  if (s_pChildView && s_pChildView->GetSafeHwnd()) ::PostMessageW(s_pChildView->GetSafeHwnd(), 0x8D20, 0, 0);
}

void CToolsInfoSettings::OnSaveSystemReports() {
  // The folder serves twice, as the current directory and as the start of the program's path. The
  // current directory belongs to the whole process and stays changed after the click.
  const CStdStr<wchar_t> folder = HostFolder();
  ::SetCurrentDirectoryW(folder.c_str());
  // The page's start hands the front back only while the desktop still
  // holds it: the report's save dialog, up before the shell returned on a
  // loaded machine, keeps it, and the file name a user types goes there.
  ShellOpen((folder + L"GearProbe.exe").c_str(), nullptr, nullptr);
}

// --- Bluetooth -----------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CToolsBTInfoSettings, CPageBase)

BEGIN_MESSAGE_MAP(CToolsBTInfoSettings, CPageBase)
  ON_WM_PAINT()
  ON_BN_CLICKED(kTroubleshoot, OnTroubleshootConnection)
END_MESSAGE_MAP()

CToolsBTInfoSettings::CToolsBTInfoSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = m_lastTabStop = kTroubleshoot;
}

BOOL CToolsBTInfoSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kBluetoothTitle;
  m_bitmap.loadResource(GetModuleInstance(), kBluetoothBitmap, FALSE, TRUE);
  return TRUE;
}

void CToolsBTInfoSettings::OnPaint() {
  // Constructed before the early return, because it validates the update region; without it
  // Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  HWND place = ::GetDlgItem(m_hWnd, kBluetoothPlace);
  if (!place) return;
  RECT rect;
  ::GetWindowRect(place, &rect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  // The placeholder control gives just the top left corner; the size comes from the bitmap, so it
  // is drawn unscaled.
  rect.right = rect.left + m_bitmap.getWidth();
  rect.bottom = rect.top + m_bitmap.getHeight();
  // Magenta pixels of the bitmap are left out, letting the page's background show through.
  m_bitmap.drawTransparent(dc.GetSafeHdc(), rect, RGB(0xFF, 0x00, 0xFF));
}

void CToolsBTInfoSettings::OnTroubleshootConnection() {
  IBluetoothInterface* bluetooth = s_pEventMgr ? s_pEventMgr->GetBluetoothInterface() : nullptr;
  // Availability is asked again at the click, since it may have changed after the tools tab added
  // this page.
  if (bluetooth && bluetooth->IsBluetoothAvailable()) bluetooth->StartBluetoothWizard();
}

// --- receiver ------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CToolsQJInfoSettings, CPageBase)

BEGIN_MESSAGE_MAP(CToolsQJInfoSettings, CPageBase)
  ON_BN_CLICKED(kOpenUtility, OnOpenPairingUtility)
  ON_CONTROL(STN_CLICKED, kLearnMore, OnLearnMore)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CToolsQJInfoSettings::CToolsQJInfoSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_kind(kind) {
  m_firstTabStop = m_lastTabStop = kOpenUtility;
}

CToolsQJInfoSettings::~CToolsQJInfoSettings() = default;

void CToolsQJInfoSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_link.GetSafeHwnd()) {
    // Set before the link takes over the control; the STN_CLICKED entry in the message map needs
    // the parent to be told of clicks.
    m_link.SetNotifyParent(true);
    m_link.SubclassDlgItem(kLearnMore, this);
  }
}

const wchar_t* CToolsQJInfoSettings::InfoTextId(int kind) {
  switch (kind) {
    case kMouseKind: return L"IDC_QJ_MOUSE_INFO";
    case kKeyboardKind: return L"IDC_QJ_KEYBOARD_INFO";
    case kTablixKind: return L"IDC_QJ_NUMPAD_INFO";
  }
  // Kinds without a text of their own, the tools tab's among them, get the general receiver text.
  return L"IDC_QJ_RECEIVER_INFO";
}

// Draws at a third of the picture's size, 50 pixels from the top. For a page 500 wide and a 300 by
// 90 picture, left is 250 - 60 = 190, right 290 and bottom 80: slightly left of the middle.
RECT CToolsQJInfoSettings::LogoRect(int pageWidth, int width, int height) {
  RECT r;
  r.left = pageWidth / 2 - width / 5;
  r.right = r.left + width / 3;
  r.top = 50;
  r.bottom = 50 + height / 3;
  return r;
}

BOOL CToolsQJInfoSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  // The unvisited link in pure blue; the kit keeps the other colours.
  m_link.SetColours(0xFF0000, RGB(85, 26, 139), RGB(0, 102, 255));
  SizeLinkToText(kLearnMore);
  m_logo = std::make_unique<cPicture>(CStdStr<wchar_t>(TDib::GetImagesDir()) + L"quenmkLogo.png");
  SetDlgItemText(kReceiverText, LoadText(InfoTextId(m_kind)));
  // The search result decides the button's state, and a hit also fills m_utility.
  EnableItems({kOpenUtility}, FindPairingUtility());
  return TRUE;
}

bool CToolsQJInfoSettings::FindPairingUtility() {
  // An exception from the registry or file helpers counts as "not found", so it cannot escape into
  // dialog creation or a click.
  try {
    CRegistry registry;
    if (registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QJCUHost.exe",
                         true) != ERROR_SUCCESS)
      return false;
    CStdStr<wchar_t> path;
    if (registry.ReadStringValue(L"", path) != 0 || !isValidFile(path, true)) return false;
    // Assigned on success only; a failed search leaves the previous path in place.
    m_utility = path;
    return true;
  } catch (...) {
    return false;
  }
}

void CToolsQJInfoSettings::SizeLinkToText(int id) {
  HWND link = ::GetDlgItem(m_hWnd, id);
  if (!link) return;
  // Holds 255 characters and the terminator; a longer caption is cut and measured by what fits.
  wchar_t text[256] = {};
  ::GetWindowTextW(link, text, 256);
  HDC dc = ::GetDC(link);
  // The control's own font must be selected, or the width would be that of the device context's
  // default font. The old font goes back before the context is released.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(link, WM_GETFONT, 0, 0)));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
  ::SelectObject(dc, old);
  ::ReleaseDC(link, dc);
  RECT rect;
  ::GetWindowRect(link, &rect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  ::MoveWindow(link, rect.left, rect.top, extent.cx, rect.bottom - rect.top, TRUE);
}

void CToolsQJInfoSettings::OnOpenPairingUtility() {
  // Searched again, so a utility removed since the page opened is not started.
  if (!FindPairingUtility()) return;
  // Sets cbSize, which ShellExecuteExW requires, and zeroes the remaining fields.
  SHELLEXECUTEINFOW info{sizeof info};
  info.hwnd = m_hWnd;
  info.lpVerb = L"open";
  info.lpFile = m_utility.c_str();
  info.nShow = SW_SHOWNORMAL;
  ::ShellExecuteExW(&info);
}

void CToolsQJInfoSettings::OnLearnMore() {
  CString address;
  if (FindText(L"IDS_QJQUENMK_DOWNLOAD", address) && !address.IsEmpty()) ShellOpen(address, L"", nullptr);
}

BOOL CToolsQJInfoSettings::OnEraseBkgnd(CDC* dc) {
  // The standard erasing runs first, as the logo painted before it would be wiped out.
  const BOOL erased = static_cast<BOOL>(Default());
  ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
  // Null until OnInitDialog has loaded the picture; an erase before that paints the background
  // alone.
  if (m_logo) {
    CRect client;
    GetClientRect(&client);
    m_logo->render(dc->GetSafeHdc(), LogoRect(client.Width(), m_logo->GetWidth(), m_logo->GetHeight()), false, false);
  }
  return erased;
}

}  // namespace ornui
