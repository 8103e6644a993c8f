/*
 * Creates a sub folder in the place that Go works out from the pointer position or the window in
 * front. For an Explorer window the path comes from ExplorerWindowFolder, which asks g_shown or
 * ShellShownFolder first and falls back on the window's own texts. Three answers travel as plain
 * strings: a path, kNotAFolder for a place without a path, and an empty text when nothing is
 * known. The modal dialog opens only once a target is settled, and it hands the foreground back
 * when it is destroyed.
 */
#include "NewFolder.h"

#include <exdisp.h>
#include <shlobj.h>
#include <shlguid.h>

#include <cwchar>
#include <new>

#include "ActionHubModule.h"
#include "ForegroundApp.h"
#include "Launch.h"

namespace orn {

namespace {

// One hook for all handlers; null selects ShellShownFolder.
CHandlerNewFolder::ShownFolderFn g_shown = nullptr;

}  // namespace

// Takes its argument by value because it strips it: "D:\Docs\" is looked up as "D:\Docs". Files
// count as well as folders, so a new folder is not attempted over a file of the same name.
bool FolderPathExists(CStdStr<wchar_t> path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  // A text of nothing but backslashes is empty by now and counts as missing.
  if (path.empty()) return false;
  wchar_t found[MAX_PATH] = {};
  // The result is a length, or the size needed when the buffer is too small. Both are nonzero, so
  // a long path still counts as found.
  return SearchPathW(nullptr, path.c_str(), nullptr, MAX_PATH, found, nullptr) != 0;
}

CStdStr<wchar_t> ExplorerWindowFolder(HWND window) {
  CStdStr<wchar_t> shown = g_shown ? g_shown(window) : CHandlerNewFolder::ShellShownFolder(window);
  // kNotAFolder is not empty, so it is returned here and Go can report it; only an empty answer
  // leads to the window texts.
  if (!shown.empty()) return shown;
  wchar_t title[261] = {};
  SendMessageW(window, WM_GETTEXT, 261, reinterpret_cast<LPARAM>(title));
  if (FolderPathExists(title)) return title;
  HWND edit = nullptr;
  // The edit variable stays null when the callback finds no field. The text is then empty, which
  // Go turns down through FolderPathExists.
  EnumChildWindows(window, FindEditChildProc, reinterpret_cast<LPARAM>(&edit));
  wchar_t text[261] = {};
  if (edit) SendMessageW(edit, WM_GETTEXT, 261, reinterpret_cast<LPARAM>(text));
  return text;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CNewFolderDlg, ornxml::CXMLDialog)
ON_CONTROL(BN_CLICKED, CNewFolderDlg::IDC_CREATE, OnCreateFolder)
ON_CONTROL(BN_CLICKED, CNewFolderDlg::IDC_CANCEL, OnCancelButton)
ON_CONTROL(EN_CHANGE, CNewFolderDlg::IDC_NAME, OnNameChanged)
END_MESSAGE_MAP()

CNewFolderDlg::CNewFolderDlg(CWnd* parent, const CStdStr<wchar_t>& target, HWND foreground)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_target(target), m_foreground(foreground) {}

BOOL CNewFolderDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_NEWFOLDER_CAPTION"));
  ::SetFocus(GetDlgItem(IDC_NAME));
  UpdateData(FALSE);
  if (::IsIconic(m_hWnd)) ::ShowWindow(m_hWnd, SW_RESTORE);
  // A named object, so that it lives until the function returns and therefore through the
  // SetForegroundWindow call.
  ForegroundAttentionGrabber grabber;
  ::SetForegroundWindow(m_hWnd);
  return FALSE;  // the focus is set
}

LRESULT CNewFolderDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CXMLDialog::WindowProc(message, wParam, lParam);
  // Runs for Create and Cancel alike, since both end in the window's destruction. The window was
  // noted by Go before the dialog took the foreground; it is null when there was none.
  if (message == WM_DESTROY && m_foreground) ::SetForegroundWindow(m_foreground);
  return result;
}

// An empty name passes, which is why OnCreateFolder tests for that separately. The dots are
// searched anywhere in the name, so "a..b" is refused as well as "..".
bool CNewFolderDlg::IsAcceptableName(const CStdStr<wchar_t>& name) {
  if (name.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : name)
    if (c < 32 || wcschr(L"\\/:*?\"<>|", c)) return false;
  return true;
}

void CNewFolderDlg::OnCreateFolder() {
  wchar_t text[MAX_PATH] = {};
  ::GetDlgItemTextW(m_hWnd, IDC_NAME, text, MAX_PATH);
  const CStdStr<wchar_t> name = text;
  // A refused name ends the dialog as an empty one does.
  if (!name.empty() && IsAcceptableName(name)) {
    // With the target "D:\Docs" and the name "New" this gives "D:\Docs\New". The name cannot lead
    // elsewhere, because IsAcceptableName has already refused separators and colons.
    const CStdStr<wchar_t> path = m_target + L"\\" + name;
    if (!FolderPathExists(path)) ::CreateDirectoryW(path.c_str(), nullptr);
  }
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
IMacro* CHandlerNewFolder::Create() { return new (std::nothrow) CHandlerNewFolder; }

int CHandlerNewFolder::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"newfolder\"  ";
  return 1;
}

// Returns the hook it replaces, so that a caller can put it back afterwards.
CHandlerNewFolder::ShownFolderFn CHandlerNewFolder::SetShownFolder(ShownFolderFn shown) {
  const ShownFolderFn previous = g_shown;
  g_shown = shown;
  return previous;
}

// Finds the window in the shell's list, then goes from its browser to the active view, to a data
// object of the view's items and to the folder id list in it. COM must be initialized on the
// calling thread, otherwise CoCreateInstance fails and the answer is empty.
CStdStr<wchar_t> CHandlerNewFolder::ShellShownFolder(HWND window) {
  CStdStr<wchar_t> answer;
  IShellWindows* windows = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                              reinterpret_cast<void**>(&windows))))
    return answer;
  bool found = false;
  for (LONG i = 0; !found; ++i) {
    VARIANT index;
    VariantInit(&index);
    V_VT(&index) = VT_I4;
    V_I4(&index) = i;
    IDispatch* item = nullptr;
    // An index past the end can come back as a success code with a null item, so both are tested;
    // this is what ends the search for an unlisted window.
    if (FAILED(windows->Item(index, &item)) || !item) break;
    IWebBrowserApp* browser = nullptr;
    if (SUCCEEDED(item->QueryInterface(IID_IWebBrowserApp, reinterpret_cast<void**>(&browser)))) {
      SHANDLE_PTR handle = 0;
      if (SUCCEEDED(browser->get_HWND(&handle)) && reinterpret_cast<HWND>(handle) == window) {
        found = true;
        IServiceProvider* provider = nullptr;
        IShellBrowser* shellBrowser = nullptr;
        IShellView* view = nullptr;
        IDataObject* data = nullptr;
        // Each step needs the pointer from the one before, and the chain stops at the first
        // failure. Pointers not reached stay null, which the releases below rely on.
        if (SUCCEEDED(browser->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider))) &&
            SUCCEEDED(provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                             reinterpret_cast<void**>(&shellBrowser))) &&
            SUCCEEDED(shellBrowser->QueryActiveShellView(&view)) &&
            SUCCEEDED(view->GetItemObject(SVGIO_ALLVIEW, IID_IDataObject, reinterpret_cast<void**>(&data)))) {
          FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CFSTR_SHELLIDLIST)), nullptr,
                           DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
          STGMEDIUM medium{};
          if (SUCCEEDED(data->GetData(&format, &medium))) {
            if (const auto* ids = static_cast<const CIDA*>(GlobalLock(medium.hGlobal))) {
              // In a CIDA the offset at index 0 belongs to the parent folder and the later ones to
              // its items. Offsets count bytes from the start of the structure, hence the cast to
              // BYTE.
              const auto* folder =
                  reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(ids) + ids->aoffset[0]);
              wchar_t path[MAX_PATH] = {};
              // Virtual folders such as Control Panel have an id list but no path, and they become
              // kNotAFolder.
              answer = SHGetPathFromIDListW(folder, path) ? CStdStr<wchar_t>(path) : CStdStr<wchar_t>(kNotAFolder);
              GlobalUnlock(medium.hGlobal);
            }
            ReleaseStgMedium(&medium);
          }
        }
        if (data) data->Release();
        if (view) view->Release();
        if (shellBrowser) shellBrowser->Release();
        if (provider) provider->Release();
      }
      browser->Release();
    }
    item->Release();
  }
  windows->Release();
  return answer;
}

int CHandlerNewFolder::Go(const wchar_t*, ITrigger*) {
  m_foreground = GetForegroundWindow();
  // The same handler may run again, so the target of an earlier press is dropped first.
  m_target.clear();
  ForegroundApplicationInfo info;
  info.captureCurrentInformation();
  const HWND window = info.handleToWnd();
  bool found = false;
  if (window) {
    CStdStr<wchar_t> exe = info.exeName();
    POINT cursor{};
    GetCursorPos(&cursor);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    // Tested before the Explorer classes, so a hit here wins over the window in front.
    if (WindowFromPoint(cursor) == GetDesktopWindow()) {
      wchar_t desktop[MAX_PATH] = {};
      if (SHGetSpecialFolderPathW(nullptr, desktop, CSIDL_DESKTOP, FALSE)) {
        m_target = desktop;
        found = true;
      }
    } else if (_wcsicmp(exe.c_str(), L"explorer.exe") == 0 &&
               (_wcsicmp(cls, L"ExploreWClass") == 0 || _wcsicmp(cls, L"ExplorerWClass") == 0 ||
                _wcsicmp(cls, L"CabinetWClass") == 0)) {
      // The program name alone would not do: explorer.exe also owns windows without a folder, such
      // as the taskbar.
      const CStdStr<wchar_t> shown = ExplorerWindowFolder(window);
      if (shown == kNotAFolder) {
        const wchar_t* text = GetXMLParser()->LoadStringW(L"IDS_NEWFOLDER_ITEMNOTAFOLDER");
        // Getting the id itself back counts as a missing text, just as null does.
        if (!text || wcscmp(text, L"IDS_NEWFOLDER_ITEMNOTAFOLDER") == 0)
          text = L"Unable to create a new  folder. Selected item is not a folder.";
        MessageBoxW(nullptr, text, L"Error", MB_ICONERROR);
      } else if (FolderPathExists(shown)) {
        m_target = shown;
        found = true;
      }
    }
  }
  if (found) {
    CNewFolderDlg dialog(CWnd::FromHandle(GetDesktopWindow()), m_target, m_foreground);
    dialog.DoModal();
  }
  // The result is 1 even when no target was found and no dialog appeared.
  return 1;
}

}  // namespace orn
