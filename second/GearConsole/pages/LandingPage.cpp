#include "LandingPage.h"

#include "MainFrame.h"
#include "PageFunctions.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNCREATE(CTarvLandingPage, CPageBaseFormView)

BEGIN_MESSAGE_MAP(CTarvLandingPage, CPageBaseFormView)
  ON_WM_SIZE()
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kOpenTimer = 100;
constexpr UINT kOpenDelayMs = 1000;
// A single click waits for its timer; the list's handlers share it.
bool g_openPending = false;

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

QD_DUID ItemDevice(const CListCtrl& list, int item) {
  LVITEMW entry{};
  entry.mask = LVIF_PARAM;
  entry.iItem = item;
  ListView_GetItem(list.GetSafeHwnd(), &entry);
  return static_cast<QD_DUID>(entry.lParam);
}

// The device of the selected, else the focused entry; null when none.
IDeviceUI* CurrentDevice(const CListCtrl& list, int* item = nullptr) {
  const int current = CurrentListItem(list);
  CMainFrame* frame = Frame();
  if (current < 0 || !frame) return nullptr;
  if (item) *item = current;
  return frame->DeviceList().GetDevice(ItemDevice(list, current));
}

bool HitsItem(const CListCtrl& list, CPoint point) {
  UINT flags = 0;
  return list.HitTest(point, &flags) >= 0 && (flags & LVHT_ONITEM);
}

HICON LoadDeviceIcon(int id) {
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_ICON);
  return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
}

}  // namespace

CTarvLandingPage::CTarvLandingPage() : CPageBaseFormView(IDD_LANDING_PAGE) {
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"Tarvello.ico"));
}

int CTarvLandingPage::GetTemplateId() { return IDD_LANDING_PAGE; }

void CTarvLandingPage::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  if (!m_list.GetSafeHwnd()) m_list.SubclassDlgItem(IDC_DEVICE_LIST, this);
}

void CTarvLandingPage::OnInitialUpdate() {
  if (m_initialised) return;
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Select a Tarvello Device");
  LoadSettings();
}

void CTarvLandingPage::LoadSettings() {
  if (!m_list.GetSafeHwnd()) return;
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_DOUBLEBUFFER | LVS_EX_BORDERSELECT | LVS_EX_LABELTIP |
                          LVS_EX_ONECLICKACTIVATE | LVS_EX_FULLROWSELECT);
  m_list.DeleteAllItems();
  ListView_DeleteColumn(m_list.GetSafeHwnd(), 1);
  ListView_DeleteColumn(m_list.GetSafeHwnd(), 0);
  if (!m_list.GetImageList(LVSIL_SMALL)) {
    m_images.DeleteImageList();
    m_images.Create(32, 32, ILC_COLOR8 | ILC_MASK, 8, 1);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
  }
  RECT client{};
  m_list.GetClientRect(&client);
  CString heading;
  GetWindowText(heading);
  m_list.InsertColumn(0, heading.str().c_str(), LVCFMT_LEFT, client.right - client.left);
  if (m_genericImage == -1) {
    for (auto [id, index] : {std::pair{IDI_DEVICE_GENERIC, &m_genericImage}, std::pair{IDI_DEVICE_9D, &m_image9d},
                             std::pair{IDI_DEVICE_GAMING, &m_imageGaming}}) {
      HICON icon = LoadDeviceIcon(id);
      *index = icon ? m_images.Add(icon) : -1;
      if (icon) DestroyIcon(icon);
    }
  }
  AddDevicesOfType(1);
  AddDevicesOfType(2);
  m_list.ShowWindow(SW_SHOW);
}

void CTarvLandingPage::AddDevicesOfType(int type) {
  CMainFrame* frame = Frame();
  if (!frame) return;
  for (int n = 0;; ++n) {
    IDeviceUI* device = frame->DeviceList().GetDeviceByType(type, n);
    if (!device) break;
    const int model = device->GetModel();
    const int image = model == 0x100009D                                 ? m_image9d
                      : model == kWirelessModel || model == kCordedModel ? m_imageGaming
                                                                         : m_genericImage;
    const int item = m_list.InsertItem(m_list.GetItemCount(), device->GetDisplayName().c_str(), image);
    if (item >= 0) {
      LVITEMW entry{};
      entry.mask = LVIF_PARAM;
      entry.iItem = item;
      entry.lParam = static_cast<LPARAM>(device->GetDeviceId());
      ListView_SetItem(m_list.GetSafeHwnd(), &entry);
    }
  }
  if (m_list.GetItemCount() > 0) {
    m_list.SetSelectionMark(0);
    SelectListItem(m_list, 0);
  }
}

bool CTarvLandingPage::CancelChanges() {
  CPageBaseFormView::CancelChanges();
  if (CMainFrame* frame = Frame()) frame->UpdateCommandButtons();
  return true;
}

void CTarvLandingPage::OnDraw(CDC* dc) {
  CMainFrame* frame = Frame();
  if (frame && frame->DeviceList().GetDeviceCount() > 0) {
    m_list.Invalidate();
    m_list.ShowWindow(SW_SHOW);
    if (m_list.IsWindowVisible()) DrawHeader(dc->GetSafeHdc());
    return;
  }
  m_list.ShowWindow(SW_HIDE);
  std::wstring text;
  if (frame) frame->GetString(L"IDS_NO_DEVICE_FOUND", text);
  RECT client{};
  GetClientRect(&client);
  const int width = client.right - client.left, height = client.bottom - client.top;
  RECT box{client.left + width / 3, client.top + height / 3, client.right - width / 3, client.top + height / 3 + 1000};
  HDC hdc = dc->GetSafeHdc();
  const COLORREF oldColor = SetTextColor(hdc, m_bodyTextColor);
  const int oldMode = SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(hdc, m_titleFont);
  DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &box, DT_WORDBREAK | DT_VCENTER | DT_NOCLIP | DT_HIDEPREFIX);
  SelectObject(hdc, oldFont);
  SetBkMode(hdc, oldMode);
  SetTextColor(hdc, oldColor);
}

void CTarvLandingPage::OnSize(UINT type, int width, int height) {
  if (m_list.GetSafeHwnd()) {
    ::ShowScrollBar(m_list.GetSafeHwnd(), SB_HORZ, FALSE);
    m_list.MoveWindow(0, 40, width, height - 41, FALSE);
    ListView_SetColumnWidth(m_list.GetSafeHwnd(), 0, width);
    ::ShowScrollBar(m_list.GetSafeHwnd(), SB_HORZ, FALSE);
    SetScrollSizes(MM_TEXT, CSize(width - 10, height - 10));
    ::ShowScrollBar(m_hWnd, SB_BOTH, FALSE);
  }
  CPageBaseFormView::OnSize(type, width, height);
}

void CTarvLandingPage::OpenSelectedDevice() {
  IDeviceUI* device = CurrentDevice(m_list);
  CMainFrame* frame = Frame();
  if (!device || !frame) return;
  if (auto* mouse = dynamic_cast<IPointingDeviceUI*>(device); mouse && mouse->needsAssociation) {
    const QD_DUID id = device->GetDeviceId();
    // A close asked for meanwhile waits for the box, which only this
    // mouse's removal answers; the mouse is looked up again after it.
    CMainFrame::ModalScope modal(*frame, id);
    const int answer = ::MessageBoxW(m_hWnd, frame->GetNeedsAssociationText().c_str(), frame->GetTitleText().c_str(),
                                     MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND);
    device = frame->DeviceList().GetDevice(id);
    mouse = dynamic_cast<IPointingDeviceUI*>(device);
    if (answer != IDYES || !mouse || frame->IsCloseDeferred()) return;
    ::PostMessageW(HWND_BROADCAST, Messages().associateDevice, static_cast<WPARAM>(id), 0);
    mouse->needsAssociation = false;
  }
  frame->NavigateTo(device->GetDisplayName(), L"General", frame->GetPageName(kOverviewPage), true);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CDeviceListCtrl, CListCtrl)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_RBUTTONDOWN()
  ON_COMMAND(ID_RENAME_PRODUCT, OnRenameProduct)
  ON_WM_KILLFOCUS()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

CTarvLandingPage* PageOf(CWnd& list) { return dynamic_cast<CTarvLandingPage*>(CWnd::FromHandlePermanent(::GetParent(list))); }

}  // namespace

void CDeviceListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  CListCtrl::OnLButtonDown(flags, point);
  const bool hit = HitsItem(*this, point);
  SelectCurrentListItem(*this);
  if (!hit) return;
  g_openPending = true;
  SetTimer(kOpenTimer, kOpenDelayMs, nullptr);
}

void CDeviceListCtrl::OnTimer(UINT_PTR id) {
  if (id != kOpenTimer) return CListCtrl::OnTimer(id);
  g_openPending = false;
  KillTimer(kOpenTimer);
  if (CTarvLandingPage* page = PageOf(*this)) page->OpenSelectedDevice();
}

void CDeviceListCtrl::OnLButtonDblClk(UINT flags, CPoint point) {
  g_openPending = false;
  KillTimer(kOpenTimer);
  CListCtrl::OnLButtonDblClk(flags, point);
  const bool hit = HitsItem(*this, point);
  SelectCurrentListItem(*this);
  if (hit)
    if (CTarvLandingPage* page = PageOf(*this)) page->OpenSelectedDevice();
}

void CDeviceListCtrl::OnKillFocus(CWnd* window) {
  CListCtrl::OnKillFocus(window);
  if (!g_openPending) return;
  KillTimer(kOpenTimer);
  g_openPending = false;
}

void CDeviceListCtrl::OnRButtonDown(UINT flags, CPoint point) {
  CListCtrl::OnRButtonDown(flags, point);
  const bool hit = HitsItem(*this, point);
  SelectCurrentListItem(*this);
  if (!hit || g_openPending) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  SetFocus();
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDR_DEVICE_MENU), RT_MENU);
  HMENU menu = LoadMenuW(module, MAKEINTRESOURCEW(IDR_DEVICE_MENU));
  if (!menu) return;
  HMENU popup = GetSubMenu(menu, 0);
  std::wstring text;
  if (CMainFrame* frame = Frame(); frame && frame->GetString(L"IDS_RENAME_PRODUCT", text) && !text.empty())
    ModifyMenuW(popup, ID_RENAME_PRODUCT, MF_BYCOMMAND | MF_STRING, ID_RENAME_PRODUCT, text.c_str());
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
}

void CDeviceListCtrl::OnRenameProduct() {
  int item = -1;
  IDeviceUI* device = CurrentDevice(*this, &item);
  CMainFrame* frame = Frame();
  if (!device || !frame) return;
  const std::wstring oldName = device->GetDisplayName();
  CDeviceRenameDlg dialog(device, this);
  frame->SetActiveDialog(&dialog);
  const INT_PTR result = dialog.DoModal();
  frame->ClearActiveDialog();
  if (result != IDOK) return;
  // An all-blank name is stored empty and the name is sought again.
  const std::wstring newName = device->GetDisplayName();
  SetItemText(item, 0, newName.c_str());
  frame->RenameProduct(oldName, newName);
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDeviceRenameDlg, CXMLDialog)

BEGIN_MESSAGE_MAP(CDeviceRenameDlg, CXMLDialog)
  ON_EN_CHANGE(IDC_RENAME_EDIT, OnNameChanged)
END_MESSAGE_MAP()

CDeviceRenameDlg::CDeviceRenameDlg(IDeviceUI* device, CWnd* owner)
    : CXMLDialog(IDD_RENAME_PRODUCT, owner), m_device(device) {}

BOOL CDeviceRenameDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_ok.SubclassDlgItem(IDOK, this);
  m_ok.LoadStandardImages();
  m_edit.SubclassDlgItem(IDC_RENAME_EDIT, this);
  if (m_device) {
    m_name = m_device->GetDisplayName();
    m_edit.SetWindowText(m_name.c_str());
  }
  return TRUE;
}

void CDeviceRenameDlg::OnNameChanged() {
  if (m_ok.GetSafeHwnd()) m_ok.EnableWindow(::GetWindowTextLengthW(m_edit.GetSafeHwnd()) > 0);
}

void CDeviceRenameDlg::OnOK() {
  if (m_device) {
    CString text;
    m_edit.GetWindowText(text);
    std::wstring name = text.str();
    const size_t first = name.find_first_not_of(L" \t\r\n");
    name = first == std::wstring::npos ? std::wstring() : name.substr(first, name.find_last_not_of(L" \t\r\n") - first + 1);
    m_name = name;
    m_device->SetDisplayName(name);
    datalib::StringMap settings;
    m_device->independent.GetSettings(settings);
    settings[L"DisplayName"] = name;
    m_device->independent.SetSettings(settings);
    m_device->independent.modified = true;
  }
  CXMLDialog::OnOK();
}

}  // namespace gearconsole
