#include "ButtonAssignments.h"

#include <cstdlib>

#include "MainFrame.h"
#include "PageFunctions.h"
#include "Settings.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNCREATE(TarvButtonAssignments, CPageBaseFormView)

BEGIN_MESSAGE_MAP(TarvButtonAssignments, CPageBaseFormView)
  ON_WM_SIZE()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDC_BUTTONS_SECTION, OnSectionClicked)
  ON_BN_CLICKED(IDC_SWAP_BUTTONS, OnSwapButtons)
  ON_CONTROL(CBN_SELCHANGE, IDC_TASK_COMBO, OnTaskSelected)
END_MESSAGE_MAP()

namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

datalib::CDataServices* DataServices() {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  return device ? device->GetDataServices() : nullptr;
}

std::vector<datalib::CHandlerXml> TaskList() {
  std::vector<datalib::CHandlerXml> handlers;
  if (datalib::CDataServices* services = DataServices()) services->GetHandlerList(handlers);
  return handlers;
}

}  // namespace

TarvButtonAssignments::TarvButtonAssignments() : CPageBaseFormView(IDD_BUTTON_ASSIGNMENTS) {
  m_icon = std::make_unique<cPicture>(GetImageFilePath(L"icon_buttons.png"));
}

TarvButtonAssignments::~TarvButtonAssignments() {
  if (m_dialog && ::IsWindow(m_dialog->GetSafeHwnd())) m_dialog->DestroyWindow();
}

int TarvButtonAssignments::GetTemplateId() { return IDD_BUTTON_ASSIGNMENTS; }

void TarvButtonAssignments::DoDataExchange(CDataExchange* dx) {
  CPageBaseFormView::DoDataExchange(dx);
  if (!m_list.GetSafeHwnd()) m_list.SubclassDlgItem(IDC_BUTTON_LIST, this);
  if (!m_picture.GetSafeHwnd()) m_picture.SubclassDlgItem(IDC_BUTTON_PICTURE, this);
  if (!m_tasks.GetSafeHwnd()) m_tasks.SubclassDlgItem(IDC_TASK_COMBO, this);
  if (!m_section.GetSafeHwnd()) m_section.SubclassDlgItem(IDC_BUTTONS_SECTION, this);
}

void TarvButtonAssignments::OnInitialUpdate() {
  if (m_initialised) return;
  UpdateData(FALSE);
  CPageBaseFormView::OnInitialUpdate();
  SetPageTitle(L"Button Assignments");
  m_picture.Invalidate();
  m_devicesFolder = datalib::GetPathSetting(L"DevicesFilePath");
  LoadSettings();
}

void TarvButtonAssignments::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
  CPageBaseFormView::OnActivateView(activate, activated, deactivated);
  if (IsModified()) {
    LoadSettings();
    SetModified(false);
  }
}

void TarvButtonAssignments::LoadSettings() {
  if (!m_list.GetSafeHwnd()) return;
  m_list.DeleteAllItems();
  ListView_DeleteColumn(m_list.GetSafeHwnd(), 1);
  ListView_DeleteColumn(m_list.GetSafeHwnd(), 0);
  m_list.InsertColumn(0, L"BNo", LVCFMT_LEFT, -1);
  m_list.InsertColumn(1, L"Task", LVCFMT_LEFT, -1);
  LoadButtonList();
  for (auto button = m_buttons.rbegin(); button != m_buttons.rend(); ++button) {
    m_list.InsertItem(0, button->name.c_str());
    m_list.SetItemText(0, 1, button->handler.HelpString().c_str());
  }
  FillTaskCombo();
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  const int row = device ? device->selectedButton : 0;
  m_list.AutoSizeColumns();
  m_list.SetSelectionMark(row);
  m_list.SelectItem(row);
}

void TarvButtonAssignments::FillTaskCombo() {
  m_tasks.ResetContent();
  const std::vector<datalib::CHandlerXml> handlers = TaskList();
  for (size_t i = 0; i < handlers.size(); ++i) {
    if (datalib::EqualsNoCase(handlers[i].Name(), L"ManualProfileSwitch") || handlers[i].HelpString().empty()) continue;
    const int entry = m_tasks.AddString(handlers[i].HelpString().c_str());
    if (entry >= 0) m_tasks.SetItemData(entry, i);
  }
  if (m_tasks.GetCount() > 0) m_tasks.SetCurSel(0);
}

bool TarvButtonAssignments::SelectedRow(int& row) const {
  row = m_list.GetNextItem(-1, LVNI_SELECTED);
  return row >= 0 && row < static_cast<int>(m_buttons.size());
}

void TarvButtonAssignments::OnButtonSelected() {
  int row = -1;
  if (!SelectedRow(row)) return;
  m_selected = row;
  CMainFrame* frame = Frame();
  if (IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr) device->selectedButton = row;
  if (!DataServices()) return;
  const ButtonDescription& button = m_buttons[static_cast<size_t>(row)];
  m_picture.SetImage(m_devicesFolder + L"\\PointingDevice\\" + button.image);
  m_picture.Invalidate();
  RECT picture{}, client{};
  m_picture.GetWindowRect(&picture);
  ScreenToClient(&picture);
  GetClientRect(&client);
  const RECT band{client.left, picture.top, client.right, client.bottom};
  InvalidateRect(&band, TRUE);

  const int count = m_tasks.GetCount();
  int match = -1;
  for (int i = 0; i < count && match < 0; ++i) {
    CString text;
    m_tasks.GetLBText(i, text);
    if (datalib::EqualsNoCase(text.str(), button.handler.HelpString())) match = i;
  }
  m_tasks.SetCurSel(match);
  if (count > 0) OnTaskChanged(true);

  // The last button that clicks left keeps its task.
  bool enable = true;
  if (m_buttons[static_cast<size_t>(row)].handler.Name() == L"LeftClick") {
    enable = false;
    for (size_t i = 0; i < m_buttons.size(); ++i)
      if (static_cast<int>(i) != row && m_buttons[i].handler.Name() == L"LeftClick") enable = true;
  }
  m_tasks.EnableWindow(enable);
  RefreshSwapButtons();
}

void TarvButtonAssignments::OnTaskChanged(bool reloadStored) {
  if (m_dialog) {
    CHandlerDlgBase* dialog = m_dialog;
    m_dialog = nullptr;
    if (::IsWindow(dialog->GetSafeHwnd())) dialog->DestroyWindow();
  }
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_TASK_SETTINGS_CAPTION), SW_HIDE);
  const int entry = m_tasks.GetCurSel();
  if (entry < 0 || !Frame() || !DataServices()) return;
  const size_t position = static_cast<size_t>(m_tasks.GetItemData(entry));
  const std::vector<datalib::CHandlerXml> handlers = TaskList();
  if (position >= handlers.size()) return;
  int row = -1;
  if (!SelectedRow(row)) return;
  ButtonDescription& button = m_buttons[static_cast<size_t>(row)];
  const datalib::CHandlerXml handler = reloadStored ? GetButtonHandler(button.number) : handlers[position];
  SetButtonHandler(button.number, handler);
  m_list.SetItemText(row, 1, handler.HelpString().c_str());
  button.handler = handler;
  ShowHandlerDialog(button.number, handler);

  std::wstring description = handler.TaskDesc();
  if (description.empty()) Frame()->GetString(L"IDS_DEFAULT_TASK_DESC", description);
  const int show = description.empty() ? SW_HIDE : SW_SHOW;
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_TASK_DESCRIPTION), show);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_TASK_DESCRIPTION_CAPTION), show);
  SetDlgItemTextW(m_hWnd, IDC_TASK_DESCRIPTION, description.c_str());
}

void TarvButtonAssignments::ShowHandlerDialog(int buttonNumber, const datalib::CHandlerXml& handler) {
  std::wstring settingsUi;
  if (!handler.GetStringParam(L"SettingsUI", settingsUi)) settingsUi = L"0";
  if (settingsUi != L"1") return;
  CHandlerDlgBase* dialog = CreateHandlerDialog(this, buttonNumber, handler);
  if (!dialog) return;
  HWND anchor = ::GetDlgItem(m_hWnd, IDC_TASK_SETTINGS_ANCHOR);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_TASK_SETTINGS_CAPTION), SW_SHOW);
  RECT at{};
  ::GetWindowRect(anchor, &at);
  ScreenToClient(&at);
  m_dialog = dialog;
  RECT own{};
  dialog->GetWindowRect(&own);
  dialog->MoveWindow(at.left, at.top, std::abs(own.right - own.left), std::abs(own.bottom - own.top), TRUE);
  dialog->ShowWindow(SW_SHOWNORMAL);
  dialog->SetWindowPos(anchor, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

CHandlerDlgBase* TarvButtonAssignments::CreateHandlerDialog(CPageBaseFormView* page, int buttonNumber,
                                                            const datalib::CHandlerXml& handler) {
  const std::wstring& name = handler.Name();
  CHandlerDlgBase* dialog = nullptr;
  if (name == L"AdvKeenSearch")
    dialog = new COneTouchSearchDlg(buttonNumber, page);
  else if (name == L"CruiseUp" || name == L"CruiseDown")
    dialog = new CCruiseHandlerSettings(buttonNumber, page);
  else if (name == L"KeystrokeAssignment")
    dialog = new CKeystrokeHandlerSettings(buttonNumber, page);
  else if (name == L"FileLauncher")
    dialog = new CFileLauncherHandlerSettings(buttonNumber, page);
  else if (name == L"UniversalScroll")
    dialog = new CUniversalScrollHandlerSettings(buttonNumber, page);
  else if (name == L"Macro")
    dialog = new CMacrosSettingsDlg(buttonNumber, page);
  if (!dialog) return nullptr;
  if (!dialog->Create(dialog->m_nIDTemplate, page)) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

void TarvButtonAssignments::HandlerDialogGone(CHandlerDlgBase* dialog) {
  if (m_dialog == dialog) m_dialog = nullptr;
}

void TarvButtonAssignments::RefreshSwapButtons() {
  CMainFrame* frame = Frame();
  IDeviceUI* device = frame ? frame->GetCurrentDevice() : nullptr;
  if (!device) return;
  bool offered = false;
  if (auto* mouse = dynamic_cast<IPointingDeviceUI*>(device)) {
    int a = -1, b = -1;
    mouse->GetSwapButtons(a, b);
    const int buttons = static_cast<int>(m_buttons.size());
    offered = a > 0 && a <= buttons && b > 0 && b <= buttons && (m_selected + 1 == a || m_selected + 1 == b);
  }
  HWND box = ::GetDlgItem(m_hWnd, IDC_SWAP_BUTTONS);
  ::ShowWindow(box, offered ? SW_SHOW : SW_HIDE);
  ::EnableWindow(box, offered);
  ::SendMessageW(box, BM_SETCHECK, frame->ReadSwapButtons() ? BST_CHECKED : BST_UNCHECKED, 0);
  OnSwapButtons();
}

void TarvButtonAssignments::OnSwapButtons() {
  if (CMainFrame* frame = Frame())
    frame->SetSwapButtons(::SendMessageW(::GetDlgItem(m_hWnd, IDC_SWAP_BUTTONS), BM_GETCHECK, 0, 0) == BST_CHECKED);
}

void TarvButtonAssignments::OnMacrosChanged() {
  if (m_selected < 0 || m_selected >= static_cast<int>(m_buttons.size())) return;
  if (m_buttons[static_cast<size_t>(m_selected)].handler.Name() == L"Macro") OnTaskChanged(true);
}

void TarvButtonAssignments::OnSectionClicked() { ShowMoreInfo(IDC_BUTTONS_SECTION); }

BOOL TarvButtonAssignments::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == IDC_BUTTON_LIST && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if ((change->uNewState & LVIS_SELECTED) && !m_buttons.empty()) OnButtonSelected();
  }
  return CPageBaseFormView::OnNotify(wParam, lParam, result);
}

void TarvButtonAssignments::OnSize(UINT type, int width, int height) {
  CPageBaseFormView::OnSize(type, width, height);
  PlaceSectionHeaders({&m_section});
}

HBRUSH TarvButtonAssignments::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = CPageBaseFormView::OnCtlColor(dc, window, kind);
  switch (window ? window->GetDlgCtrlID() : 0) {
    case IDC_TASK_CAPTION:
    case IDC_TASK_DESCRIPTION_CAPTION:
    case IDC_TASK_SETTINGS_CAPTION:
    case IDC_BUTTONS_CAPTION:
      return PageTextColor(dc, m_accentColor2);
    case IDC_TASK_DESCRIPTION:
      return PageTextColor(dc, m_bodyTextColor);
    default:
      return brush;
  }
}

}  // namespace gearconsole
