// The frame's device arrivals, removals and status events, and the
// registered messages it exchanges with the event manager and the macro
// editor.
#include <vector>

#include "DrvApi.h"
#include "MainFrame.h"
#include "PageFunctions.h"
#include "Pages.h"
#include "QdFunctions.h"
#include "Dialogs.h"

namespace gearconsole {

namespace {

bool HoldsId(IDeviceUI* device, QD_DUID id) {
  if (!device) return false;
  if (device->GetDeviceId() == id) return true;
  auto* mouse = dynamic_cast<IPointingDeviceUI*>(device);
  return mouse && (mouse->GetWirelessDuid() == id || mouse->GetCordedDuid() == id);
}

struct TitledWindowSearch {
  const std::wstring* title;
  HWND frame;
  HWND found;
};

// A top-level window of this process captioned exactly so, not the frame.
BOOL CALLBACK FindTitled(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<TitledWindowSearch*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (window == search->frame || process != GetCurrentProcessId()) return TRUE;
  wchar_t caption[512] = {};
  GetWindowTextW(window, caption, 512);
  if (*search->title != caption) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

void CMainFrame::PostToStatusReceivers(WPARAM wParam, LPARAM lParam) {
  if (TarvLeftPane* pane = LeftPane()) pane->PostMessage(kDeviceStatusMessage, wParam, lParam);
  for (int kind : {kBatteryPage, kOverviewPage})
    if (CPageBaseFormView* view = GetPageView(kind); view && view->GetSafeHwnd())
      view->PostMessage(kDeviceStatusMessage, wParam, lParam);
}

LRESULT CMainFrame::OnDeviceArrival(WPARAM wParam, LPARAM) {
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_BASE;
  info.DUID = static_cast<QD_DUID>(wParam);
  if (PQD_GetDeviceInfo(QD_INVALID_POS, &info) != QD_SUCCESS) return 1;
  if (m_deviceList.AddDevice(info.DUID)) {
    if (CPageBaseFormView* landing = GetPageView(kLandingPage)) {
      landing->SetModified(true);
      if (m_splitter.GetCurrentViewId() == GetPageViewId(kLandingPage)) landing->CancelChanges();
    }
    if (m_deviceList.GetDeviceCount() <= 1) ShowRoot();
    m_navigationBar.Breadcrumb().CloseOpenMenu();
  }
  IDeviceUI* device = m_deviceList.GetDevice(info.DUID);
  if (device && device->HasBattery() && IsPointing(m_currentDevice) && m_currentDevice->HasBattery())
    PostToStatusReceivers(0, 0);
  return 1;
}

LRESULT CMainFrame::OnDeviceRemoval(WPARAM wParam, LPARAM) {
  const QD_DUID id = static_cast<QD_DUID>(wParam);
  if (CPageBaseFormView* landing = GetPageView(kLandingPage)) landing->SetModified(true);
  auto emptied = [this] {
    m_history.Clear();
    m_currentDevice = nullptr;
    ShowRoot();
    Invalidate(FALSE);
  };
  if (m_currentDevice && HoldsId(m_currentDevice, id)) {
    m_navigationBar.Breadcrumb().CloseOpenMenu();
    auto* mouse = dynamic_cast<IPointingDeviceUI*>(m_currentDevice);
    if (!mouse || mouse->GetWirelessDuid() == kAbsentDuid || mouse->GetCordedDuid() == kAbsentDuid) {
      if (RemovalEndsDialogs(id)) CloseOpenDialogs();
      UpdateCommandButtons();
      m_deviceList.RemoveDevice(id);
      emptied();
      return 1;
    }
    m_deviceList.RemoveDevice(id);  // the object keeps its other identity
    UpdateCommandButtons();
    PostToStatusReceivers(0, 0);
    return 1;
  }
  if (m_currentDevice) {
    m_navigationBar.Breadcrumb().CloseOpenMenu();
    if (IDeviceUI* gone = m_deviceList.GetDevice(id)) {
      const std::wstring name = gone->GetDisplayName();
      for (const CProfileEntryXml& profile : gone->profiles) m_history.RemoveEntries(name, profile.GetName());
    }
  } else if (RemovalEndsDialogs(id)) {
    CloseOpenDialogs();
  }
  if (m_deviceList.GetDeviceCount() == 0) emptied();
  m_deviceList.RemoveDevice(id);
  if (CPageBaseFormView* landing = GetPageView(kLandingPage);
      landing && m_splitter.GetCurrentViewId() == GetPageViewId(kLandingPage))
    landing->CancelChanges();
  UpdateCommandButtons();
  Invalidate(FALSE);
  return 1;
}

bool CMainFrame::RemovalEndsDialogs(QD_DUID removed) {
  if (m_askedDevice == kAbsentDuid) return true;
  IDeviceUI* asked = m_deviceList.GetDevice(m_askedDevice);
  return !asked || HoldsId(asked, removed);
}

void CMainFrame::CloseOpenDialogs() {
  const std::wstring title = GetTitleText();
  TitledWindowSearch search{&title, m_hWnd, nullptr};
  if (!title.empty()) EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
  if (search.found) {
    ::SendMessageW(search.found, WM_CLOSE, 0, 0);
    ::SendMessageW(search.found, WM_COMMAND, IDNO, reinterpret_cast<LPARAM>(m_hWnd));
  }
  if (m_activeDialog && m_activeDialog->GetSafeHwnd()) {
    HWND dialog = m_activeDialog->GetSafeHwnd();
    ::SendMessageW(dialog, WM_CLOSE, 0, 0);
    ::PostMessageW(dialog, WM_KEYDOWN, VK_CANCEL, 0);
  }
}

LRESULT CMainFrame::OnDriverEvent(WPARAM parameter, LPARAM lParam) {
  const QD_DUID id = static_cast<QD_DUID>(lParam);
  switch (LOWORD(parameter)) {
    case 1:
    case 6:
      PostToStatusReceivers(parameter, lParam);
      break;
    case 3:
      for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i) {
        if (!IsPointing(device) || !HoldsId(device, id)) continue;
        auto* current = dynamic_cast<IPointingDeviceUI*>(m_currentDevice);
        if (current && HoldsId(m_currentDevice, id)) {
          ::PostMessageW(HWND_BROADCAST, Messages().associateDevice, static_cast<WPARAM>(current->GetDeviceId()), 0);
          current->needsAssociation = false;
        }
      }
      break;
    default:
      break;
  }
  return 1;
}

LRESULT CMainFrame::OnUpdateLink(WPARAM wParam, LPARAM lParam) {
  if (wParam == 0 && lParam == 0) PostToStatusReceivers(0, 0);
  return 1;
}

LRESULT CMainFrame::OnBurnWarning(WPARAM, LPARAM) {
  bool warn = true;
  GetOptionBool(L"EnableMessages", warn);
  if (!warn) return 1;
  CWarningMsgDlg dialog(this, L"IDS_WARNING_BURN_LINKLOSS");
  ModalScope modal(*this);
  SetActiveDialog(&dialog);
  dialog.DoModal();
  ClearActiveDialog();
  if (CPageBaseFormView* options = GetPageView(kProgramOptionsPage)) options->SetModified(true);
  return 1;
}

LRESULT CMainFrame::OnRefreshMacro(WPARAM, LPARAM) {
  if (auto* buttons = dynamic_cast<TarvButtonAssignments*>(GetPageView(kButtonsPage))) buttons->OnMacrosChanged();
  return 1;
}

bool CMainFrame::BroadcastRefreshProfile() {
  ::PostMessageW(HWND_BROADCAST, Messages().refreshProfile, 0, 0);
  return true;
}

void CMainFrame::TellProfileFault(const wchar_t* key, const wchar_t* fallback, const std::wstring& field,
                                  QD_DUID about) {
  // The strings table has no text for these: a line of the program's own
  // unless a translation adds the key.
  std::wstring message;
  if (!GetString(key, message) || message.empty()) message = fallback;
  message = FillField(message, L"%s", field);
  ModalScope modal(*this, about);
  ::MessageBoxW(m_hWnd, message.c_str(), GetTitleText().c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

int CMainFrame::MessageBoxByKey(const wchar_t* key, UINT type, int number) {
  std::wstring text;
  GetString(key, text);
  // Only the number field is filled: the text is never a format of its own.
  text = FillField(text, L"%d", std::to_wstring(number));
  ModalScope modal(*this);
  return ::MessageBoxW(m_hWnd, text.c_str(), GetTitleText().c_str(), type);
}

}  // namespace gearconsole
