#include "SelectionBar.h"

#include "AfxGdi.h"
#include "ChildView.h"
#include "FileName.h"
#include "Module.h"
#include "TabCtrls.h"
#include "resource.h"

namespace ornui {

using namespace orn;

DeviceButtonLook& DeviceButtonStyle() {
  static DeviceButtonLook look;
  return look;
}

bool ParseColourText(const wchar_t* text, COLORREF& colour) {
  const std::wstring all = text ? text : L"";
  const size_t open = all.find(L'('), close = all.find(L')');
  if (open == std::wstring::npos || close == std::wstring::npos || close < open) return false;
  const std::wstring inner = all.substr(open + 1, close - open - 1);
  int parts[3] = {0, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 3 && at <= inner.size(); ++i) {
    const size_t comma = inner.find(L',', at);
    const std::wstring piece = inner.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at);
    if (piece.empty()) break;
    parts[i] = std::clamp(_wtoi(piece.c_str()), 0, 255);
    if (comma == std::wstring::npos) break;
    at = comma + 1;
  }
  colour = RGB(parts[0], parts[1], parts[2]);
  return true;
}

void CDeviceButton::OnDrawBackground(CDC* dc, const CRect& rect, bool pressed) {
  CWinXPButtonST::OnDrawBackground(dc, rect, pressed);
  const DeviceButtonLook& look = DeviceButtonStyle();
  if (!look.gradient || !(m_over || pressed)) return;
  TRIVERTEX vertices[2] = {
      {rect.left + 2, rect.top + 2, static_cast<COLOR16>(GetRValue(look.top) << 8),
       static_cast<COLOR16>(GetGValue(look.top) << 8), static_cast<COLOR16>(GetBValue(look.top) << 8), 0},
      {rect.right - 2, rect.bottom - 2, static_cast<COLOR16>(GetRValue(look.bottom) << 8),
       static_cast<COLOR16>(GetGValue(look.bottom) << 8), static_cast<COLOR16>(GetBValue(look.bottom) << 8), 0}};
  GRADIENT_RECT part = {0, 1};
  ::GdiGradientFill(dc->GetSafeHdc(), vertices, 2, &part, 1, GRADIENT_FILL_RECT_V);
}

IMPLEMENT_DYNAMIC(CDeviceSelectionDlg, CPageBase)

BEGIN_MESSAGE_MAP(CDeviceSelectionDlg, CPageBase)
  ON_CONTROL(CBN_SELCHANGE, 6108, OnDeviceComboSelChange)
  ON_MESSAGE(0x8D26, OnDeviceNotice)
  ON_MESSAGE(0x8D27, OnDeviceNotice)
  ON_MESSAGE(0x8D21, OnBatteryStatus)
  ON_COMMAND_RANGE(15000, 15100, OnDeviceMenuCommand)
  AFX_MAP_ENTRY(WM_CTLCOLORDLG, *result = reinterpret_cast<LRESULT>(self->OnBarCtlColor(
      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_DLG)))
  AFX_MAP_ENTRY(WM_CTLCOLORSTATIC, *result = reinterpret_cast<LRESULT>(self->OnBarCtlColor(
      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_STATIC)))
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

int KindOfTab(int key) {
  switch (key) {
    case kMouseTab: return kMouseKind;
    case kKeyboardTab: return kKeyboardKind;
    case kTablixTab: return kTablixKind;
  }
  return -1;
}

int SpaceWidth(CWnd* window, int spaces) {
  CClientDC dc(window);
  CFont* old = dc.SelectObject(window->GetFont());
  SIZE size{};
  ::GetTextExtentPoint32W(dc.GetSafeHdc(), L"   ", spaces, &size);
  if (old) dc.SelectObject(old);
  return size.cx;
}

// The rectangle of a child in its parent's client coordinates.
CRect ChildRect(CWnd* child) {
  CRect rect;
  child->GetWindowRect(&rect);
  child->GetParent()->ScreenToClient(&rect);
  return rect;
}

void MoveLeftTo(CWnd* child, int left) {
  const CRect rect = ChildRect(child);
  child->SetWindowPos(nullptr, left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

CDeviceSelectionDlg::CDeviceSelectionDlg(CDeviceTab* tab, CWnd* parent)
    : CPageBase(kTemplate, tab, parent, nullptr, nullptr), m_kind(tab ? KindOfTab(tab->m_key) : -1) {
  m_firstTabStop = m_lastTabStop = 8060;
  m_isSelectionBar = 1;
  m_pDeviceCombo = &m_combo;
  m_pDeviceMenuButton = &m_button;
}

CDeviceSelectionDlg::~CDeviceSelectionDlg() {
  if (m_icon) ::DestroyIcon(m_icon);
}

void CDeviceSelectionDlg::OnDestroy() {
  m_brush.DeleteObject();
  CPageBase::OnDestroy();
}

BOOL CDeviceSelectionDlg::OnInitDialog() {
  m_ready = 0;
  CPageBase::OnInitDialog();
  m_name.SubclassDlgItem(8214, this);
  m_batteryText.SubclassDlgItem(8108, this);
  m_batteryIcon.SubclassDlgItem(6106, this);
  m_combo.SubclassDlgItem(6108, this);
  m_button.SubclassDlgItem(8060, this);
  m_brush.DeleteObject();
  m_brush.CreateSolidBrush(RGB(255, 255, 255));

  HINSTANCE module = GetModuleInstance();
  m_button.SetIcon(static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(6283), IMAGE_ICON, 16, 16, 0)),
                   static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(6290), IMAGE_ICON, 16, 16, 0)));
  m_button.SetAlign(CButtonST::ST_ALIGN_HORIZ_RIGHT);
  m_button.SetPressedStyle(2);
  m_button.SetColor(CButtonST::BTNST_COLOR_BK_IN, RGB(255, 255, 255));
  m_button.SetColor(CButtonST::BTNST_COLOR_BK_OUT, RGB(255, 255, 255));
  m_button.SetColor(CButtonST::BTNST_COLOR_BK_FOCUS, RGB(255, 255, 255));
  m_button.SetColor(CButtonST::BTNST_COLOR_FG_IN, RGB(0, 0, 0));
  m_button.SetColor(CButtonST::BTNST_COLOR_FG_OUT, RGB(0, 0, 0));
  m_button.SetColor(CButtonST::BTNST_COLOR_FG_FOCUS, RGB(255, 255, 255));
  m_button.SetRounded(TRUE);

  CString text;
  int points = 13;
  if (FindText(L"IDS_SELECT_DEVICE_BUTTON_FONT_SIZE", text)) points = _wtoi(text);
  LOGFONTW font{};
  CClientDC dc(this);
  font.lfHeight = -::MulDiv(points, ::GetDeviceCaps(dc.GetSafeHdc(), LOGPIXELSY), 72);
  font.lfWeight = FW_BOLD;
  wcscpy_s(font.lfFaceName, L"Arial");
  m_buttonFont.DeleteObject();
  m_buttonFont.CreateFontIndirect(&font);
  m_button.SetFont(&m_buttonFont);

  COLORREF colour;
  if (FindText(L"IDS_SELECT_DEVICE_BORDER_COLOR", text) && ParseColourText(text, colour)) m_button.SetBorderColor(colour);
  DeviceButtonLook& look = DeviceButtonStyle();
  if (FindText(L"IDS_SELECT_DEVICE_USE_GRADIENT", text)) look.gradient = _wtoi(text);
  if (FindText(L"IDS_SELECT_DEVICE_TOP_GRADIENT_COLOR", text)) ParseColourText(text, look.top);
  if (FindText(L"IDS_SELECT_DEVICE_BOTTOM_GRADIENT_COLOR", text)) ParseColourText(text, look.bottom);

  if (m_kind <= 0) {
    for (CWnd* control : {static_cast<CWnd*>(&m_batteryText), static_cast<CWnd*>(&m_combo),
                          static_cast<CWnd*>(&m_button), static_cast<CWnd*>(&m_name)})
      control->ShowWindow(SW_HIDE);
  } else {
    m_name.ShowWindow(SW_HIDE);
    FillDeviceCombo(m_kind, s_pEventMgr, &m_combo);
    BuildDeviceMenu();
    UpdateDeviceMenuChecks();
  }
  UpdateSelectionBar();
  return TRUE;
}

bool CDeviceSelectionDlg::IsDeviceSupported(IDevice* device) {
  if (!device) return false;
  if (m_kind == kKeyboardKind) {
    const LONG model = device->GetModelId();
    if (device->IsRemoteViewUI() || IsTablixModel(model) || IsCommMgrModel(model)) return false;
  }
  return true;
}

void CDeviceSelectionDlg::PlaceAfter(int left) {
  const int gap = SpaceWidth(this, 3);
  MoveLeftTo(&m_batteryIcon, left + gap);
  MoveLeftTo(&m_batteryText, ChildRect(&m_batteryIcon).right + gap);
}

void CDeviceSelectionDlg::UpdateSelectionBar() {
  if (!m_combo.GetSafeHwnd()) return;
  const int n = m_combo.GetCount();
  if (n >= 2) {
    m_combo.ShowWindow(SW_SHOW);
    m_button.ShowWindow(SW_SHOW);
    m_name.ShowWindow(SW_HIDE);
    PlaceAfter(ChildRect(&m_button).right);
    return;
  }
  m_combo.ShowWindow(SW_HIDE);
  m_button.ShowWindow(SW_HIDE);
  m_name.ShowWindow(SW_SHOW);
  IDevice* device = GetCurrentDevice();
  if (n == 0) {
    if (!device) m_name.SetWindowText(LoadText(L"IDS_TOOLS_SETTINGS"));
    return;
  }
  const CString name = device ? CString(device->GetDisplayName().c_str()) : GetFirstDeviceName();
  if (!name.IsEmpty()) m_name.SetWindowText(name);
  CString shown;
  m_name.GetWindowText(shown);
  CClientDC dc(&m_name);
  CFont* old = dc.SelectObject(m_name.GetFont());
  CRect rect = ChildRect(&m_name);
  CRect text(0, 0, 0, 0);
  dc.DrawText(shown, &text, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX | DT_CALCRECT);
  if (old) dc.SelectObject(old);
  rect.right = rect.left + text.Width() + SpaceWidth(this, 3) / 3;
  m_name.SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceAfter(rect.right);
}

void CDeviceSelectionDlg::UpdateCaption() {
  const wchar_t* key = m_kind == kMouseKind ? L"IDS_SELECT_MOUSE"
                       : m_kind == kKeyboardKind ? L"IDS_SELECT_KEYBOARD"
                       : m_kind == kTablixKind   ? L"IDS_SELECT_REMOTE"
                                                 : nullptr;
  SetWindowText(key ? LoadText(key) : CString());
}

void CDeviceSelectionDlg::OnSelectionChanged() {
  CWaitCursor wait;
  UpdateCaption();
  OnDeviceComboChanged();
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  OnBatteryStatus(0, 0);
  StoreTabDevice(device);
  UpdateDeviceMenuChecks();
  UpdateSelectionBar();
  if (CChildView* view = s_pChildView) {
    if (m_kind == kKeyboardKind) view->RefreshKeyboardPages(this);
    else if (m_kind == kMouseKind) view->RefreshMousePages(this);
    else if (m_kind == kTablixKind) view->RefreshTablixPages(this);
  }
  OnBatteryStatus(0, 0);
  m_ready = 1;
}

void CDeviceSelectionDlg::OnDeviceComboSelChange() {
  if (m_ready) OnSelectionChanged();
}

LRESULT CDeviceSelectionDlg::OnDeviceNotice(WPARAM, LPARAM) {
  OnDeviceComboSelChange();
  return 1;
}

void CDeviceSelectionDlg::OnDeviceMenuCommand(UINT id) {
  if (id < kDeviceMenuFirst || id > kDeviceMenuFirst + 99 || !m_combo.GetSafeHwnd()) return;
  if (static_cast<int>(id - kDeviceMenuFirst) >= m_combo.GetCount()) return;
  m_combo.SetCurSel(static_cast<int>(id - kDeviceMenuFirst));
  OnDeviceComboSelChange();
}

LRESULT CDeviceSelectionDlg::OnBatteryStatus(WPARAM, LPARAM) {
  IDevice* device = GetCurrentDevice();
  if (!device || !s_pBatteryMgr) return 0;
  if (!device->HasBattery()) {
    m_batteryIcon.ShowWindow(SW_HIDE);
    m_batteryText.ShowWindow(SW_HIDE);
    return 1;
  }
  HICON icon = nullptr;
  CStdStr<wchar_t> status;
  int state = 0;
  s_pBatteryMgr->GetBatteryInfo(device, device->GetHandle(), icon, status, state);
  HICON old = reinterpret_cast<HICON>(m_batteryIcon.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
  if (old && old != icon) ::DestroyIcon(old);
  m_icon = icon;
  if (state == 1) {
    m_batteryIcon.ShowWindow(SW_SHOW);
    if (device->HasBatteryMileage()) {
      const LONG unit = device->GetUserBatteryMode();
      wchar_t number[32] = {};
      CString unitText;
      unsigned value = 0;
      if (unit == 1) {
        value = static_cast<unsigned>(s_pBatteryMgr->GetRemainingPercent(device, device->GetHandle()));
        swprintf(number, 32, L"%d", static_cast<int>(value));
        unitText = LoadHostText(L"IDS_BATTMILEAGEIN_PERCENT");
      } else {
        value = static_cast<unsigned>(s_pBatteryMgr->GetRemainingSeconds(device, device->GetHandle()));
        const double days = value / 86400.0;
        swprintf(number, 32, days > 1.0 ? L"%2.0f" : L"%2.1f", days);
        if (unit == 0) unitText = LoadHostText(L"IDS_BATTMILEAGEIN_DAYS");
      }
      if (value != 0 && number[0]) m_remainingLife = CString(number) + L"  " + unitText;
      m_batteryText.SetWindowText(m_remainingLife);
      m_batteryText.ShowWindow(SW_SHOW);
    } else {
      m_batteryText.ShowWindow(SW_HIDE);
    }
  } else if (state == 2 || state == 3 || state == 6) {
    m_batteryIcon.ShowWindow(SW_SHOW);
    m_batteryText.ShowWindow(SW_HIDE);
  } else {
    m_batteryIcon.ShowWindow(SW_HIDE);
    m_batteryText.ShowWindow(SW_HIDE);
  }
  return 1;
}

HBRUSH CDeviceSelectionDlg::OnBarCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = OnCtlColor(dc, window, kind);
  dc->SetBkMode(TRANSPARENT);
  if (window && window->GetSafeHwnd() && window->GetDlgCtrlID() == 8108) dc->SetTextColor(0x8C8C8C);
  if (kind == CTLCOLOR_DLG) return static_cast<HBRUSH>(m_brush.GetSafeHandle());
  return brush;
}

// --- CDevPicWnd -------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CDevPicWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDevPicWnd::~CDevPicWnd() = default;

BOOL CDevPicWnd::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CWnd::PreCreateWindow(cs)) return FALSE;
  cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW), nullptr,
                                     nullptr);
  return TRUE;
}

void CDevPicWnd::ShowDevicePicture(IDevice* device, int image, int page) {
  if (m_hWnd)
    if (CWnd* parent = GetParent())
      if (HWND placeholder = ::GetDlgItem(parent->GetSafeHwnd(), m_placeholder)) {
        RECT rect;
        ::GetWindowRect(placeholder, &rect);
        ::MapWindowPoints(nullptr, parent->GetSafeHwnd(), reinterpret_cast<POINT*>(&rect), 2);
        m_place = CRect(rect.left, rect.top, rect.right, rect.bottom);
        MoveWindow(&rect);
        ShowWindow(SW_SHOW);
      }
  if (!device) return;
  CStdStr<wchar_t> path = device->GetBitmapPath(image, page);
  const LONG deviceClass = device->GetDeviceClass();
  if (!CFileName::FileExists(path.c_str()) && (deviceClass == kPointingDevice || deviceClass == kKeyboardDevice)) {
    CStdStr<wchar_t> generic;
    device->GetDeviceImageFolder(generic);
    path = generic;
  }
  auto found = m_pictures.find(path);
  if (found == m_pictures.end()) found = m_pictures.emplace(path, std::make_unique<cPicture>(path)).first;
  if (found->second.get() == m_current) return;
  m_current = found->second.get();
  m_currentPath = path;
  if (m_hWnd) {
    ShowWindow(SW_HIDE);
    ShowWindow(SW_SHOW);
  }
}

BOOL CDevPicWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CDevPicWnd::OnPaint() {
  CPaintDC dc(this);
  if (!m_current) return;
  RECT client;
  GetClientRect(&client);
  client.right = client.left + m_current->GetWidth();
  client.bottom = client.top + m_current->GetHeight();
  m_current->render(dc.GetSafeHdc(), client, true, true);
}

}  // namespace ornui
