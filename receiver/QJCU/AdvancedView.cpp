#include "AdvancedView.h"

#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <vector>

#include "Configuration.h"
#include "Controller.h"
#include "Device.h"
#include "DeviceManager.h"
#include "Dialogs.h"
#include "QJException.h"
#include "View.h"
#include "native/Native.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace qjcu {

namespace {

HMODULE ThisModule() { return reinterpret_cast<HMODULE>(&__ImageBase); }

// The bitmap resource of each image index.
constexpr UINT kImageBitmaps[12] = {192, 193, 189, 194, 192, 202, 204, 57664, 205, 202, 389, 390};
constexpr int kUnknownImage = 10, kHighlight = 5;

// The downgrade sequence: two accepted key codes per step (F8 8, F6 6,
// F4 4, F2 2 on the function keys or the number pad), a sequence nobody
// types by chance in this window.
constexpr UINT kDowngradeKeys[4][2] = {
    {VK_F8, VK_NUMPAD8}, {VK_F6, VK_NUMPAD6}, {VK_F4, VK_NUMPAD4}, {VK_F2, VK_NUMPAD2}};

std::wstring Format(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  const int n = vswprintf(text, 1024, format, args);
  va_end(args);
  return n < 0 ? std::wstring() : std::wstring(text, static_cast<size_t>(n));
}

// A string of the English (1033) table, whatever the interface language.
std::wstring EnglishText(UINT id) {
  HRSRC found = ::FindResourceExW(ThisModule(), RT_STRING, MAKEINTRESOURCEW(id / 16 + 1),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  HGLOBAL loaded = found ? ::LoadResource(ThisModule(), found) : nullptr;
  const auto* entry = loaded ? static_cast<const WCHAR*>(::LockResource(loaded)) : nullptr;
  if (!entry) return {};
  // A block of 16 counted strings.
  for (UINT i = 0; i < id % 16; ++i) entry += 1 + *entry;
  return std::wstring(entry + 1, *entry);
}

// The report file as the runtime's "wt,ccs=UNICODE" writes one: UTF-16LE
// with its byte-order mark, each "\n" written as "\r\n".
class ReportFile {
 public:
  explicit ReportFile(const std::wstring& path) : file_(_wfopen(path.c_str(), L"wb")) {
    if (file_) std::fwrite("\xFF\xFE", 1, 2, file_);
  }
  ~ReportFile() {
    if (file_) std::fclose(file_);
  }
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;
  bool IsOpen() const { return file_ != nullptr; }
  void Write(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * 2 + 16);
    auto unit = [&](wchar_t c) {
      bytes.push_back(static_cast<unsigned char>(c & 0xFF));
      bytes.push_back(static_cast<unsigned char>((c >> 8) & 0xFF));
    };
    for (wchar_t c : text) {
      if (c == L'\n') unit(L'\r');
      unit(c);
    }
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file_);
  }
  void Flush() { std::fflush(file_); }

 private:
  FILE* file_;
};

std::wstring DesktopFolder() {
  wchar_t path[MAX_PATH] = {};
  ::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

// A receiver-API failure in a command handler is logged there: it must not
// unwind through the system's window procedure.
template <typename Body>
void Guarded(const wchar_t* failure, Body body) {
  try {
    body();
  } catch (const QJException& e) {
    Log(failure, static_cast<unsigned>(e.Status()));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(AdvancedView, CDialog)
ON_BN_CLICKED(kSaveReport, OnSaveReport)
ON_BN_CLICKED(kCheckForUpdates, OnCheckForUpdates)
ON_BN_CLICKED(kConfigureUpdates, OnConfigureUpdates)
ON_MESSAGE(kMsgShown, OnShown)
ON_WM_TIMER()
ON_WM_CLOSE()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

AdvancedView::AdvancedView(QJController* controller, CWnd* wizard)
    : CDialog(kTemplate, wizard), devicePanel_(controller), receiverPanel_(controller), controller_(controller) {}

AdvancedView::~AdvancedView() {
  if (downgrade_) {
    const QJSTATUS status = QJ_DFUAction(0, 5, 0);
    if (!Succeeded(status)) Log(L"AdvancedView::~AdvancedView() : RestoreFirmwareRule Failed : status = 0x%x", status);
  }
  for (CWnd* control : {static_cast<CWnd*>(&tree_), static_cast<CWnd*>(&logo_), static_cast<CWnd*>(&header_)})
    if (control->m_hWnd) control->UnsubclassWindow();
  if (m_hWnd) DestroyWindow();
  if (headerBitmap_) ::DeleteObject(headerBitmap_);
  if (greyPen_) ::DeleteObject(greyPen_);
  if (white_) ::DeleteObject(white_);
  if (grey_) ::DeleteObject(grey_);
}

RECT AdvancedView::ChildRect(int id) {
  RECT r{};
  ::GetWindowRect(GetDlgItem(id), &r);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

BOOL AdvancedView::OnInitDialog() {
  CDialog::OnInitDialog();
  QJCUConfiguration* configuration = GetConfiguration();
  icon_ = ::LoadIconW(ThisModule(), MAKEINTRESOURCEW(128));
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  white_ = ::CreateSolidBrush(RGB(255, 255, 255));
  grey_ = ::CreateSolidBrush(RGB(0xEB, 0xEB, 0xEB));

  if (HWND logo = GetDlgItem(kLogo)) logo_.SubclassWindow(logo);
  logo_.LoadPng(configuration->IsMirenkaiFlavor() ? 1094 : 1021);
  if (logo_.m_hWnd && !configuration->IsRetailChannel()) logo_.ShowWindow(SW_HIDE);

  // The header is drawn by the background from a bitmap of its picture.
  if (HWND header = GetDlgItem(kHeader)) header_.SubclassWindow(header);
  header_.SetKeepAspect(false);
  header_.LoadPng(392);
  if (auto* core = header_.Picture().Core()) {
    headerBitmap_ = core->GetHBITMAP();
    core->GetSize(&headerWidth_, &headerHeight_);
  }
  if (header_.m_hWnd) header_.ShowWindow(SW_HIDE);

  if (controller_->DisplayMode() == 3)
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);

  images_.Create(16, 16, ILC_COLOR32 | ILC_MASK, 0, 10);
  for (int i = 0; i < 12; ++i) {
    bitmaps_[i].LoadBitmap(kImageBitmaps[i]);
    images_.Add(&bitmaps_[i], RGB(0, 0, 0));
  }
  if (HWND tree = GetDlgItem(kTree)) tree_.SubclassWindow(tree);
  tree_.SetHost(&receiverPanel_);
  tree_.SetImageList(&images_, TVSIL_NORMAL);

  const RECT place = ChildRect(kPanelPlace);
  for (CDialog* panel : {static_cast<CDialog*>(&receiverPanel_), static_cast<CDialog*>(&devicePanel_)}) {
    const UINT id = panel == &receiverPanel_ ? UINT{ReceiverControl::kTemplate} : UINT{WirelessDeviceControl::kTemplate};
    panel->Create(id, this);
    if (!panel->m_hWnd) continue;
    panel->MoveWindow(&place);
    ::SetWindowPos(panel->m_hWnd, tree_.m_hWnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    panel->ShowWindow(SW_HIDE);
  }

  Guarded(L"AdvancedView::OnInitDialog() : RefreshTree Failed : status = 0x%x", [&] { RefreshTree(); });
  if (tree_.GetCount() > 0) {
    ::ShowWindow(GetDlgItem(kPanelPlace), SW_HIDE);
    ::ShowWindow(GetDlgItem(kNoReceiver), SW_HIDE);
    SelectFirstVisible();
  }

  const std::wstring version = configuration->GetProductVersion();
  // The string's "%s" filled the system's way (a wide text).
  wchar_t versionLine[1025];
  ::wsprintfW(versionLine, LoadText(configuration->IsMirenkaiEnglish() ? 362 : 247).c_str(), version.c_str());
  ::SetWindowTextW(GetDlgItem(kVersion), versionLine);
  if (configuration->IsMirenkaiEnglish()) SetWindowText(LoadText(356).c_str());
  ::ShowWindow(GetDlgItem(kHiddenStatic), SW_HIDE);

  tree_.SetFocus();
  ::ShowWindow(GetDlgItem(kPanelPlace), SW_HIDE);
  greyPen_ = ::CreatePen(PS_INSIDEFRAME, 1, RGB(0x6E, 0x6E, 0x6E));

  // The maker's updater beside the running program offers the two buttons.
  const std::wstring program = Tarvello::Native::GetModuleFilePath(nullptr);
  wchar_t drive[_MAX_DRIVE] = {}, folder[_MAX_DIR] = {};
  _wsplitpath_s(program.c_str(), drive, _MAX_DRIVE, folder, _MAX_DIR, nullptr, 0, nullptr, 0);
  const std::wstring updater =
      Tarvello::Native::NormalizePath(std::wstring(drive) + folder + kUpdaterProgram);
  const bool present = ::GetFileAttributesW(updater.c_str()) != INVALID_FILE_ATTRIBUTES;
  for (int id : {kCheckForUpdates, kConfigureUpdates}) ::ShowWindow(GetDlgItem(id), present ? SW_SHOW : SW_HIDE);
  return FALSE;
}

// ---------------------------------------------------------------------------
// The tree.

int AdvancedView::ImageOf(Device* device) {
  const int32_t kind = device->DevType();
  const int plain = kind >= kDevReceiver && kind <= kDevReceiverDfu ? kind : kUnknownImage;
  if (!device->IsUserActive()) return plain;
  return plain == kUnknownImage ? kUnknownImage + 1 : plain + kHighlight;
}

void AdvancedView::RefreshTree() {
  std::vector<Device*> present;
  controller_->Devices()->GetPresentDevices(present);
  tree_.DeleteAllItems();
  for (Device* d : present)
    if (d->IsReceiver()) AddDevice(d);
  for (Device* d : present)
    if (!d->IsReceiver()) AddDevice(d);
}

void AdvancedView::SelectFirstVisible() {
  if (!tree_.GetSelectedItem())
    if (HTREEITEM first = tree_.GetFirstVisibleItem()) tree_.SelectItem(first);
}

void AdvancedView::AddDevice(Device* device) {
  if (currentPanel_) currentPanel_->OnDeviceArrival(device);
  device->Refresh();
  if (FindItem(tree_.GetRootItem(), device)) return;
  HTREEITEM parent = TVI_ROOT;
  if (Device* owner = controller_->Devices()->FindDevice(device->Info().Parent))
    if (HTREEITEM item = FindItem(tree_.GetRootItem(), owner)) parent = item;
  const int image = ImageOf(device);
  HTREEITEM item = tree_.InsertItem(device->GetDisplayName().c_str(), image, image, parent, TVI_LAST);
  if (!item) return;
  tree_.SetItemData(item, reinterpret_cast<DWORD_PTR>(device));
  tree_.EnsureVisible(item);
  SelectFirstVisible();
  ::ShowWindow(GetDlgItem(kNoReceiver), SW_HIDE);
  ::ShowWindow(GetDlgItem(kPanelPlace), SW_HIDE);
}

void AdvancedView::RemoveDevice(Device* device) {
  if (currentPanel_) currentPanel_->OnDeviceRemoval(device);
  if (HTREEITEM item = FindItem(tree_.GetRootItem(), device)) tree_.DeleteItem(item);
  if (tree_.GetCount() > 0) {
    ::ShowWindow(GetDlgItem(kPanelPlace), SW_HIDE);
    return;
  }
  receiverPanel_.ShowWindow(SW_HIDE);
  devicePanel_.ShowWindow(SW_HIDE);
  currentPanel_ = nullptr;
  ::ShowWindow(GetDlgItem(kNoReceiver), SW_SHOW);
}

HTREEITEM AdvancedView::FindItem(HTREEITEM item, Device* device) {
  for (; item; item = tree_.GetNextSiblingItem(item)) {
    if (reinterpret_cast<Device*>(tree_.GetItemData(item)) == device) return item;
    if (HTREEITEM found = FindItem(tree_.GetChildItem(item), device)) return found;
  }
  return nullptr;
}

void AdvancedView::UpdateDeviceIcon(Device* device) {
  HTREEITEM item = FindItem(tree_.GetRootItem(), device);
  if (!item) return;
  const int image = ImageOf(device);
  tree_.SetItemImage(item, image, image);
  if (device->IsUserActive()) tree_.EnsureVisible(item);
}

void AdvancedView::ShowPanel(IDeviceControl* panel, Device* device) {
  receiverPanel_.ShowWindow(panel == &receiverPanel_ ? SW_SHOW : SW_HIDE);
  devicePanel_.ShowWindow(panel == &devicePanel_ ? SW_SHOW : SW_HIDE);
  currentPanel_ = panel;
  if (panel) panel->SetDevice(device);
}

void AdvancedView::OnSelectionChanged(NMHDR* header, LRESULT* result) {
  *result = 0;
  const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
  Device* device = change->itemNew.hItem ? reinterpret_cast<Device*>(tree_.GetItemData(change->itemNew.hItem)) : nullptr;
  IDeviceControl* panel = nullptr;
  if (device) panel = device->IsReceiver() ? static_cast<IDeviceControl*>(&receiverPanel_) : &devicePanel_;
  Guarded(L"AdvancedView::OnSelectionChanged() : SetDevice Failed : status = 0x%x", [&] { ShowPanel(panel, device); });
}

void AdvancedView::OnDeviceEvent(int kind, Device* device, int value) {
  IDeviceControl* panel = currentPanel_;
  switch (kind) {
    case kEventArrival: AddDevice(device); return;
    case kEventRemoval: RemoveDevice(device); return;
    case kEventUserActivity: UpdateDeviceIcon(device); return;
    default: break;
  }
  if (!panel) return;
  switch (kind) {
    case kEventWireless: panel->OnWirelessStatusChanged(device, value); return;
    case kEventBattery: panel->OnBatteryStatusChanged(device, value); return;
    case kEventDfuStatus: panel->OnDfuStatusChanged(device, value); return;
    case kEventDfuProgress: panel->OnDfuProgress(device, value); return;
    case kEventDfuMilestone: panel->OnDfuMilestone(device, value); return;
    case kEventPowerUp: panel->OnPowerUp(device); return;
    case kEventPairingStatus: panel->OnPairingStatusReport(device, value); return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Commands.

void AdvancedView::OnCheckForUpdates() {
  Guarded(L"AdvancedView::OnCheckForUpdates() : CheckForUpdatesNow Failed : status = 0x%x",
          [] { Check(QJ_CheckForUpdatesNow()); });
}

void AdvancedView::OnConfigureUpdates() {
  Guarded(L"AdvancedView::OnConfigureUpdates() : ConfigureUpdates Failed : status = 0x%x",
          [] { Check(QJ_ConfigureUpdates()); });
}

void AdvancedView::OnSaveReport() {
  const std::wstring desktop = DesktopFolder();
  CFileDialog dialog(FALSE, L"txt", L"Bellwyn Utility Report.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"*.txt||",
                     this);
  dialog.m_ofn.lpstrInitialDir = desktop.c_str();
  if (dialog.DoModal() != IDOK) return;
  ReportFile file(dialog.GetPathName().GetString());
  if (!file.IsOpen()) return;
  try {
    QJCUConfiguration* configuration = GetConfiguration();
    file.Write(Format(L"%ls Version : %ls\n", EnglishText(configuration->IsMirenkaiFlavor() ? 391 : 178).c_str(),
                      configuration->GetProductVersion().c_str()));
    file.Write(Format(L"Qj Api Version : %ls\n", controller_->Devices()->GetQjApiVersion().c_str()));
    // Two levels: each root item, then its children.
    for (HTREEITEM root = tree_.GetRootItem(); root; root = tree_.GetNextSiblingItem(root)) {
      if (auto* device = reinterpret_cast<Device*>(tree_.GetItemData(root))) file.Write(FormatDeviceReport(device));
      for (HTREEITEM child = tree_.GetChildItem(root); child; child = tree_.GetNextSiblingItem(child))
        if (auto* device = reinterpret_cast<Device*>(tree_.GetItemData(child))) file.Write(FormatDeviceReport(device));
    }
    constexpr uint32_t kLogBytes = 102400;
    std::unique_ptr<wchar_t[]> log(new (std::nothrow) wchar_t[kLogBytes / sizeof(wchar_t)]);
    if (log) {
      uint32_t length = kLogBytes;
      uint16_t percent = 0;
      log[0] = L'\0';
      Check(QJ_GetEngineLog(log.get(), &length, &percent));
      file.Write(L"\n\n");
      file.Write(std::wstring(log.get(), wcsnlen(log.get(), kLogBytes / sizeof(wchar_t))));
      file.Write(Format(L"\nLog content displays the %d%% of the available one.\n", 100 - static_cast<int>(percent)));
    }
  } catch (...) {
    Log(L"AdvancedView::OnSaveReport() : Exception occured!");
  }
  file.Flush();
}

std::wstring AdvancedView::FormatDeviceReport(Device* device) {
  const QJ_DEVICE_INFO info = device->Info();
  const wchar_t* in = IsReceiverType(info.DevType) ? L"" : L"    ";
  std::wstring block;
  block += Format(L"\n%ls%ls\n", in, device->GetKindName().c_str());
  block += Format(L"%lsName : %ls\n", in, device->GetName().c_str());
  block += Format(L"%lsModelId : 0x%x\n", in, info.ModelID);
  block += Format(L"%lsSerial Number : %ls\n", in, device->GetSerialNumber().c_str());
  block += Format(L"%lsHandle : 0x%x\n", in, static_cast<unsigned>(device->Handle()));
  block += Format(L"%lsWireless Status : 0x%x\n", in, static_cast<unsigned>(info.RadioStatus));
  block += Format(L"%lsFirmware version : %ls\n", in, device->GetFirmwareVersionText().c_str());
  block += Format(L"%lsBootloader version : %ls\n", in, device->GetBootloaderVersionText().c_str());
  block += Format(L"%lsDfu Status : 0x%x\n", in, static_cast<unsigned>(info.DFUStatus));
  block += Format(L"%lsIs Dfu Cancellable : %ls\n", in, (info.Flags & 0x100) ? L"Yes" : L"No");
  if (IsReceiverType(info.DevType)) {
    block += Format(L"%lsMax Device Capacity : %i\n", in, static_cast<int>(info.Flags & 0xFF));
  } else {
    block += Format(L"%lsBattery Status : 0x%x\n", in, static_cast<unsigned>(info.Battery));
    block += Format(L"%lsParent Handle : 0x%x\n", in, static_cast<unsigned>(info.Parent));
  }
  return block;
}

// ---------------------------------------------------------------------------
// The hidden downgrade.

void AdvancedView::TrackDowngradeKeys(UINT key) {
  auto is = [key](int step) { return key == kDowngradeKeys[step][0] || key == kDowngradeKeys[step][1]; };
  if (is(0)) {
    step1_ = true;
  } else if (is(1)) {
    if (step1_) step2_ = true;
    else step1_ = step2_ = false;
  } else if (is(2)) {
    if (step1_ && step2_) step3_ = true;
    else step1_ = step2_ = step3_ = false;
  } else if (is(3)) {
    if (!(step1_ && step2_ && step3_)) {
      step1_ = step2_ = step3_ = step4_ = false;
      return;
    }
    step4_ = true;
    if (downgrade_) return;
    Guarded(L"AdvancedView::TrackDowngradeKeys() : SelectOlderFirmware Failed : status = 0x%x", [&] {
      Check(QJ_DFUAction(0, 4, 0));
      CString title;
      GetWindowText(title);
      SetWindowText((std::wstring(title.GetString()) + kDowngradeSuffix).c_str());
      downgrade_ = true;
    });
  }
}

LRESULT AdvancedView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->idFrom == static_cast<UINT_PTR>(kTree) && header->code == TVN_SELCHANGEDW) {
      LRESULT result = 0;
      OnSelectionChanged(header, &result);
      return result;
    }
  } else if (message == WM_ACTIVATE) {
    OnActivate(LOWORD(wParam));
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

BOOL AdvancedView::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) TrackDowngradeKeys(static_cast<UINT>(msg->wParam));
  return CDialog::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------------------
// Closing, showing, activation.

void AdvancedView::OnCancel() {
  if (timer_) {
    KillTimer(timer_);
    timer_ = 0;
  }
  if (currentPanel_) currentPanel_->CloseChildDialog();
  EndDialog(IDCANCEL);
  // The wizard destroys this view inside the call: nothing of it is used after.
  Guarded(L"AdvancedView::OnCancel() : LeaveAdvancedView Failed : status = 0x%x",
          [controller = controller_] { controller->LeaveAdvancedView(); });
}

void AdvancedView::OnClose() { OnCancel(); }

LRESULT AdvancedView::OnShown(WPARAM, LPARAM) {
  timer_ = SetTimer(1, 1000, nullptr);
  return 1;
}

void AdvancedView::OnTimer(UINT_PTR id) {
  KillTimer(id);
  timer_ = 0;
  if (m_pParentWnd && m_pParentWnd->m_hWnd) m_pParentWnd->EnableWindow(FALSE);
}

void AdvancedView::OnActivate(UINT state) {
  if ((state == WA_ACTIVE || state == WA_CLICKACTIVE) && !IsWindowEnabled() && m_pParentWnd && m_pParentWnd->m_hWnd)
    ::SetActiveWindow(m_pParentWnd->m_hWnd);
}

HBRUSH AdvancedView::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  if (kind == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    const int id = window ? window->GetDlgCtrlID() : 0;
    return id == kBottomBand || id == kNoReceiver ? white_ : static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
  }
  HBRUSH brush = CDialog::OnCtlColor(dc, window, kind);
  if (kind == CTLCOLOR_BTN) dc->SetBkMode(TRANSPARENT);
  return brush;
}

BOOL AdvancedView::OnEraseBkgnd(CDC* dc) {
  // White where the header leaves room (the bands and panels paint their own).
  RECT clip{};
  ::GetClipBox(dc->m_hDC, &clip);
  ::FillRect(dc->m_hDC, &clip, white_);
  if (!headerBitmap_) return TRUE;
  const RECT r = ChildRect(kHeader);
  HDC memory = ::CreateCompatibleDC(dc->m_hDC);
  HGDIOBJ old = ::SelectObject(memory, headerBitmap_);
  const int mode = ::SetStretchBltMode(dc->m_hDC, COLORONCOLOR);
  ::StretchBlt(dc->m_hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0,
               static_cast<int>(headerWidth_), static_cast<int>(headerHeight_), SRCCOPY);
  ::SetStretchBltMode(dc->m_hDC, mode);
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  return TRUE;
}

void AdvancedView::OnPaint() {
  CPaintDC dc(this);
  HGDIOBJ oldPen = ::SelectObject(dc.m_hDC, greyPen_);
  HGDIOBJ oldBrush = ::SelectObject(dc.m_hDC, ::GetStockObject(NULL_BRUSH));
  for (const RECT& r : {ChildRect(kTree), ChildRect(kPanelPlace)})
    ::Rectangle(dc.m_hDC, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
  ::SelectObject(dc.m_hDC, oldBrush);
  ::SelectObject(dc.m_hDC, oldPen);
}

}  // namespace qjcu
