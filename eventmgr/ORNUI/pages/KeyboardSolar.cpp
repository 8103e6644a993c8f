/*
 * Finds a separately installed dashboard program through the registry and starts it, or opens a
 * download address when the lookup fails. RefreshControls uses the lookup for the button's caption
 * and OnDashboard repeats it, so a program installed while the page is open is found at the next
 * click. The picture is loaded once and drawn whenever the background is erased.
 */
#include "KeyboardSolar.h"

#include "AfxGdi.h"
#include "Dib.h"
#include "Launch.h"
#include "Module.h"
#include "Registry.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kDashboard = 8295;

}  // namespace

IMPLEMENT_DYNAMIC(CKeyboardSolarSettings, CPageBase)

BEGIN_MESSAGE_MAP(CKeyboardSolarSettings, CPageBase)
  ON_BN_CLICKED(kDashboard, OnDashboard)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKeyboardSolarSettings::CKeyboardSolarSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = m_lastTabStop = kDashboard;
}

CKeyboardSolarSettings::~CKeyboardSolarSettings() = default;

bool CKeyboardSolarSettings::FindDashboard(CStdStr<wchar_t>& path) {
  // Cleared first, so a missing key does not leave the caller's old path to be tested.
  path.clear();
  CRegistry registry;
  if (registry.OpenKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\LuxApp", true) == ERROR_SUCCESS)
    registry.ReadStringValue(L"DashboardLocation", path);
  return isValidFile(path, true);
}

RECT CKeyboardSolarSettings::PictureRect(int pageWidth, int width, int height) {
  RECT r;
  // Centred by the full width, moved 10 to the right, then shrunk to 70 percent from the left
  // edge. A 200 by 100 picture on a page 600 wide gets left 210, top 30, right 350 and bottom 100.
  r.left = pageWidth / 2 - width / 2 + 10;
  r.top = 30;
  r.right = static_cast<int>(r.left + width * 0.7);
  r.bottom = static_cast<int>(30 + height * 0.7);
  return r;
}

BOOL CKeyboardSolarSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  RefreshControls(0);
  m_picture = std::make_unique<cPicture>(CStdStr<wchar_t>(TDib::GetImagesDir()) + L"icon_lumera_pos.png");
  return TRUE;
}

void CKeyboardSolarSettings::RefreshControls(int) {
  CStdStr<wchar_t> path;
  if (GetCurrentDevice() && !FindDashboard(path))
    SetDlgItemText(kDashboard, LoadText(L"IDC_KEYBOARD_LAUNCH_SOLAR_DASHBOARD2"));
}

void CKeyboardSolarSettings::OnDashboard() {
  CStdStr<wchar_t> path;
  if (FindDashboard(path)) {
    ExecuteProgram(path, 1, false, nullptr);
    return;
  }
  CString address;
  if (FindText(L"IDS_SOLAR_DASHBOARD_DOWNLOAD", address) && !address.IsEmpty()) ShellOpen(address, L"", nullptr);
}

BOOL CKeyboardSolarSettings::OnEraseBkgnd(CDC* dc) {
  const BOOL erased = static_cast<BOOL>(Default());
  ::SetBkMode(dc->GetSafeHdc(), TRANSPARENT);
  // The background can be erased before OnInitDialog has loaded the picture. The default erasing
  // comes first, or it would paint over the picture.
  if (m_picture) {
    CRect client;
    GetClientRect(&client);
    m_picture->render(dc->GetSafeHdc(), PictureRect(client.Width(), m_picture->GetWidth(), m_picture->GetHeight()),
                      false, false);
  }
  return erased;
}

}  // namespace ornui
