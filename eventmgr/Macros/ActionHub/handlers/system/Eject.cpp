#include "Eject.h"

#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "ActionHubModule.h"
#include "OnScreenDisplay.h"

namespace orn {

namespace {

// The next request opens the tray (true) or closes it; shared by every
// "Eject" handler of the library.
bool g_openTray = true;

DWORD SystemPlatform() {
  OSVERSIONINFOW version{sizeof(version)};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExW(&version);
#pragma GCC diagnostic pop
  return version.dwPlatformId;
}

EjectCalls SystemCalls() {
  EjectCalls calls;
  calls.deviceIoControl = &DeviceIoControl;
  calls.platform = &SystemPlatform;
  return calls;
}

EjectCalls g_calls = SystemCalls();

bool Request(HANDLE device, DWORD code, void* in = nullptr, DWORD inSize = 0) {
  DWORD returned = 0;
  return g_calls.deviceIoControl(device, code, in, inSize, nullptr, 0, &returned, nullptr) != FALSE;
}

// A line to the process's standard output, as it is at the time.
void Print(const wchar_t* format, wchar_t letter) {
  const char narrow = static_cast<char>(letter < 0x80 ? letter : L'?');
  std::string text;
  for (const wchar_t* c = format; *c; ++c) {
    if (c[0] == L'%' && c[1] == L'c') {
      text += narrow;
      ++c;
    } else {
      text += static_cast<char>(*c);
    }
  }
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The 9x eject through the vwin32 device's DOS requests.
void EjectDrive9x(wchar_t letter) {
  struct Registers {
    DWORD ebx, edx, ecx, eax, edi, esi, flags;
  };
#pragma pack(push, 1)
  struct LockParams {
    BYTE operation;
    BYTE count;
  };
#pragma pack(pop)
  constexpr DWORD kDosIoctl = 1;
  constexpr DWORD kCarry = 1;
  HANDLE vwin32 = CreateFileW(L"\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (vwin32 == INVALID_HANDLE_VALUE) return;
  const DWORD drive = static_cast<DWORD>(towupper(letter)) - 64;
  auto call = [&](DWORD function, LockParams* params) {
    Registers r{drive, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(params)), function, 0x440D, 0, 0, 0};
    DWORD returned = 0;
    const bool ok = g_calls.deviceIoControl(vwin32, kDosIoctl, &r, sizeof(r), &r, sizeof(r), &returned, nullptr) &&
                    !(r.flags & kCarry);
    return std::pair<bool, DWORD>(ok, r.eax);
  };
  LockParams status{2, 0};
  const auto [read, error] = call(0x0848, &status);
  if (read || error == 0xB0 || error == 1)
    for (BYTE i = 0; i < status.count; ++i) {
      LockParams unlock{1, 0};
      if (!call(0x0848, &unlock).first) break;
    }
  call(0x0849, nullptr);
  CloseHandle(vwin32);
}

}  // namespace

EjectCalls SetEjectCalls(const EjectCalls& calls) {
  const EjectCalls previous = g_calls;
  const EjectCalls system = SystemCalls();
  g_calls.deviceIoControl = calls.deviceIoControl ? calls.deviceIoControl : system.deviceIoControl;
  g_calls.platform = calls.platform ? calls.platform : system.platform;
  return previous;
}

bool EjectDriveNt(wchar_t letter) {
  wchar_t root[8];
  swprintf(root, 8, L"%c:\\", letter);
  const UINT type = GetDriveTypeW(root);
  if (type != DRIVE_REMOVABLE && type != DRIVE_CDROM) {
    Print(L"Cannot eject.  Drive type is incorrect.\n", letter);
    return false;
  }
  wchar_t path[8];
  swprintf(path, 8, L"\\\\.\\%c:", letter);
  const DWORD access = GENERIC_READ | (type == DRIVE_REMOVABLE ? GENERIC_WRITE : 0);
  HANDLE device = CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    const std::wstring line = L"Error " + std::to_wstring(GetLastError()) + L": CreateFile\n";
    Print(line.c_str(), letter);
    return false;
  }
  bool locked = false;
  for (int attempt = 0; attempt < 2 && !locked; ++attempt) {
    if (attempt) Sleep(5);
    locked = Request(device, FSCTL_LOCK_VOLUME);
  }
  const bool safe = locked && Request(device, FSCTL_DISMOUNT_VOLUME);
  if (!safe) g_openTray = true;
  PREVENT_MEDIA_REMOVAL removal{FALSE};
  const bool released = Request(device, IOCTL_STORAGE_MEDIA_REMOVAL, &removal, sizeof(removal));
  bool moved = false;
  if (released) {
    moved = Request(device, g_openTray ? IOCTL_STORAGE_EJECT_MEDIA : IOCTL_STORAGE_LOAD_MEDIA);
    g_openTray = !g_openTray;
  }
  if (!CloseHandle(device)) return false;
  if (released && moved)
    Print(L"Media in Drive %c has been ejected safely.\n", letter);
  else if (safe)
    Print(L"Media in Drive %c can be safely removed.\n", letter);
  return true;
}

// ---------------------------------------------------------------------------
bool CHandlerEjectDlg::Refresh() {
  const DWORD needed = GetLogicalDriveStringsW(0, nullptr);
  std::vector<wchar_t> strings(needed + 1, L'\0');
  m_drives.clear();
  if (!needed || !GetLogicalDriveStringsW(needed, strings.data())) {
    AfxMessageBox(L"GetLogicalDriveStrings failed", MB_OK);
    return false;
  }
  for (const wchar_t* root = strings.data(); *root; root += wcslen(root) + 1) {
    if (GetDriveTypeW(root) != DRIVE_CDROM) continue;
    wchar_t label[256] = {}, fileSystem[256] = {};
    DWORD serial = 0, length = 0, flags = 0;
    CDriveInfo drive;
    drive.root = root;
    if (GetVolumeInformationW(root, label, 256, &serial, &length, &flags, fileSystem, 256))
      drive.display = label;
    else
      drive.display = GetXMLParser()->LoadStringW(L"IDS_NO_DISC");
    drive.display += L" (";
    drive.display += root;
    drive.display += L")";
    m_drives.push_back(drive);
  }
  return true;
}

// ---------------------------------------------------------------------------
CEjectDriveListDlg::CEjectDriveListDlg(CHandlerEject* handler, CWnd* parent)
    : CListPopupDlg(parent, m_list), m_handler(handler) {
  Create(IDD, parent);
}

CEjectDriveListDlg::~CEjectDriveListDlg() {
  if (m_handler && m_handler->m_popUp == this) m_handler->m_popUp = nullptr;
}

BOOL CEjectDriveListDlg::OnInitDialog() {
  BeginOpening(L"IDS_EJECT_DRIVE_SELECTION");
  m_handler->Drives().Refresh();
  const auto& drives = m_handler->Drives().m_drives;
  m_images.Create(32, 32, ILC_COLOR32 | ILC_MASK, static_cast<int>(drives.size()), 5);
  HICON icon = static_cast<HICON>(
      LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDI_DRIVE), IMAGE_ICON, 32, 32, LR_SHARED));
  int wanted = 15;
  for (size_t i = 0; i < drives.size(); ++i) {
    CIconListBox::AddListBoxItem(&m_list, drives[i].display.c_str(), static_cast<DWORD_PTR>(i));
    m_images.Add(icon);
    wanted = std::max(wanted, TextWidth(m_list.m_hWnd, drives[i].display.c_str()) + 32);
  }
  EndOpening(wanted);
  return FALSE;
}

void CEjectDriveListDlg::ChooseSelected() {
  const int selected = m_list.GetCurSel();
  if (selected >= 0) OnItemChosen(selected);
}

void CEjectDriveListDlg::OnItemChosen(int index) {
  CString text;
  m_list.GetText(index, text);
  // What the eject needs is copied before the close: closing deletes this
  // dialog, whose list box is still in its click when this runs.
  CHandlerEject* handler = m_handler;
  CStdStr<wchar_t> root;
  for (const CDriveInfo& drive : handler->Drives().m_drives)
    if (_wcsicmp(drive.display.c_str(), text) == 0) {
      root = drive.root;
      break;
    }
  PostMessage(WM_CLOSE);
  if (root.empty()) return;
  handler->SetEjectDrive(root.c_str());
  handler->EjectNow();
}

namespace {

// Marks a branch of Go as running for as long as it runs.
struct Mark {
  explicit Mark(bool& flag) : flag_(flag) { flag_ = true; }
  ~Mark() { flag_ = false; }
  bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------
CHandlerEject::CHandlerEject() {
  DefineParamBool(L"ShowUIDlg", true);
  DefineParam(L"EjectDrive", L"");
  DefineParam(L"OSDText", L"");
  DefineParam(L"OSDImage", L"");
  m_window.Create(nullptr, nullptr);
}

CHandlerEject::~CHandlerEject() {
  if (m_popUp && ::IsWindow(m_popUp->m_hWnd)) m_popUp->DestroyWindow();
  m_window.Shutdown();
}

IMacro* CHandlerEject::Create() { return new (std::nothrow) CHandlerEject; }

int CHandlerEject::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Eject\"  ";
  return 1;
}

void CHandlerEject::SetEjectDrive(const wchar_t* root) { SetParam(L"EjectDrive", root ? root : L""); }

CStdStr<wchar_t> CHandlerEject::EjectDrive() {
  CStdStr<wchar_t> drive;
  GetParam(L"EjectDrive", drive);
  // Only a drive's root: no device path is ever made of other text.
  const wchar_t letter = drive.empty() ? 0 : static_cast<wchar_t>(towupper(drive[0]));
  const bool root = drive.size() == 3 && letter >= L'A' && letter <= L'Z' && drive[1] == L':' && drive[2] == L'\\';
  return root ? drive : CStdStr<wchar_t>();
}

void CHandlerEject::ClickIntoPopUp() {
  Mark mark(m_clicking);
  POINT at{};
  GetCursorPos(&at);
  ::ScreenToClient(m_popUp->m_hWnd, &at);
  const LPARAM where = MAKELPARAM(at.x, at.y);
  m_popUp->List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, where);
  if (m_popUp) m_popUp->List().SendMessage(WM_LBUTTONUP, MK_LBUTTON, where);
}

void CHandlerEject::OpenPopUp() { m_popUp = new (std::nothrow) CEjectDriveListDlg(this, &m_window); }

int CHandlerEject::Go(const wchar_t* argument, ITrigger* trigger) {
  m_lastTrigger = trigger;
  const std::wstring text = argument ? argument : L"";
  const bool popUpOpen = m_popUp && ::IsWindow(m_popUp->m_hWnd);
  try {
    if (text.find(L"ButtonDown") != std::wstring::npos) {
      if (popUpOpen && !m_clicking) {
        ClickIntoPopUp();
      } else if (!m_pressStarting) {
        Mark mark(m_pressStarting);
        CHandlerLongPress::Go(argument, trigger);
      }
      return 1;
    }
    if (m_pressEnding) return 1;
    Mark mark(m_pressEnding);
    if (text.find(L"ButtonLongPress") != std::wstring::npos) {
      m_drives.Refresh();
      if (m_drives.m_drives.size() < 2)
        EjectNow();
      else if (popUpOpen)
        ClickIntoPopUp();
      else
        OpenPopUp();
    } else if (text.find(L"ButtonShortPress") != std::wstring::npos) {
      m_drives.Refresh();
      if (m_drives.m_drives.size() > 1 && m_lastTrigger)
        if (IEventMgr* host = m_lastTrigger->GetHost())
          host->ShowNotification(GetXMLParser()->LoadStringW(L"IDS_EJECT_LONGPRESS_DESC"));
      EjectNow();
    }
  } catch (...) {
    // A failing branch ends there; its mark is cleared on the way out.
  }
  return 1;
}

void CHandlerEject::ShowNotice() {
  CStdStr<wchar_t> textId, image;
  GetParam(L"OSDText", textId);
  GetParam(L"OSDImage", image);
  CHandlerOnScreenDisplay display;
  display.SetParam(L"OSDText", GetXMLParser()->LoadStringW(textId.c_str()));
  display.SetParam(L"ImageFile", image);
  display.Go(L"", m_lastTrigger);
}

void CHandlerEject::EjectNow() {
  CStdStr<wchar_t> root = EjectDrive();
  if (root.empty()) {
    m_drives.Refresh();
    if (m_drives.m_drives.empty()) return;
    root = m_drives.m_drives.front().root;
  }
  const wchar_t letter = root[0];
  ShowNotice();
  if (g_calls.platform() == VER_PLATFORM_WIN32_WINDOWS) {
    EjectDrive9x(letter);
    return;
  }
  if (!EjectDriveNt(letter)) {
    wchar_t message[64];
    swprintf(message, 64, L"Failure ejecting drive %c.\n", letter);
    AfxMessageBox(message, MB_OK);
  }
}

}  // namespace orn
