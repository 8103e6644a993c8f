// The application: single instance beside the Bluetooth wizard, the
// keyboard from the command line, the driver layer bound and opened, and
// the hidden main frame made through the single-document template.
#include "RfPairWiz.h"

#include <commctrl.h>
#include <ole2.h>

#include <cstdarg>
#include <cwchar>

#include "Afx.h"
#include "AfxDoc.h"
#include "DrvApi.h"
#include "MainFrm.h"
#include "resource.h"

namespace rfpairwiz {

ProgramState& State() {
  static ProgramState state;
  return state;
}

ornxml::CXMLParser& Parser() {
  static ornxml::CXMLParser parser;
  return parser;
}

bool ReadWizardSetting(const wchar_t* name, DWORD defaultValue, DWORD* value) {
  *value = defaultValue;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD read = 0, size = sizeof read;
  const bool found = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (found) *value = read;
  return found;
}

bool WriteWizardSetting(const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const bool written =
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

void DebugBox(HWND owner, const wchar_t* format, ...) {
  if (!State().Debug(kDebugBoxes)) return;
  wchar_t text[256];
  va_list args;
  va_start(args, format);
  vswprintf(text, 256, format, args);
  va_end(args);
  wchar_t title[128] = {};
  if (!LoadStringW(GetModuleHandleW(nullptr), AFX_IDS_APP_TITLE, title, 128))
    LoadStringW(GetModuleHandleW(nullptr), IDR_MAINFRAME, title, 128);
  MessageBoxW(owner, text, title, MB_OK);
}

namespace {

// The document stores nothing.
class CRfPairWizDoc : public CDocument {
  DECLARE_DYNCREATE(CRfPairWizDoc)
 public:
  CRfPairWizDoc() = default;
};
IMPLEMENT_DYNCREATE(CRfPairWizDoc, CDocument)

// The view draws nothing.
class CRfPairWizView : public CView {
  DECLARE_DYNCREATE(CRfPairWizView)
 public:
  CRfPairWizView() = default;
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CRfPairWizView, CView)

// The first blank-separated token of the arguments, at most 31 characters,
// read as hexadecimal up to its first other character; 0 without a digit.
ULONG ParseDeviceId(const wchar_t* arguments) {
  while (*arguments == L' ' || *arguments == L'\t') ++arguments;
  wchar_t token[32] = {};
  for (size_t i = 0; i < 31 && arguments[i] && arguments[i] != L' ' && arguments[i] != L'\t'; ++i) token[i] = arguments[i];
  ULONG id = 0;
  for (const wchar_t* c = token;; ++c) {
    if (*c >= L'0' && *c <= L'9') id = id * 16 + (*c - L'0');
    else if (*c >= L'a' && *c <= L'f') id = id * 16 + (*c - L'a' + 10);
    else if (*c >= L'A' && *c <= L'F') id = id * 16 + (*c - L'A' + 10);
    else break;
  }
  return id;
}

// The user's default security (no descriptor of our own, so no access list
// that lets other accounts in), with inheritable handles.
SECURITY_ATTRIBUTES InheritableDefault() {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = nullptr;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

class CRfPairWizApp : public CWinApp {
 public:
  CRfPairWizApp() : CWinApp(L"Tarvello Secure Encryption Wizard") {}
  BOOL InitInstance() override;
  int ExitInstance() override;

 private:
  CDocManager m_docManager;
  HANDLE m_hInstanceEvent = nullptr;
};

BOOL CRfPairWizApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  if (!AfxOleInit()) {
    AfxMessageBox(L"The wizard cannot start: OLE could not be initialised.", MB_OK | MB_ICONSTOP);
    return FALSE;
  }
  AfxEnableControlContainer();

  SECURITY_ATTRIBUTES attributes = InheritableDefault();
  m_hInstanceEvent = CreateEventW(&attributes, FALSE, FALSE, L"RFPAIRWIZ_MUTEX");
  if (!m_hInstanceEvent || GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;

  ProgramState& state = State();
  state.wizardMutex = CreateMutexW(&attributes, FALSE, L"QVBT_Wizard_Mutex");
  if (state.wizardMutex) WaitForSingleObject(state.wizardMutex, INFINITE);

  const wchar_t* arguments = m_lpCmdLine;
  if (*arguments) {
    state.deviceId = ParseDeviceId(arguments);
    SecureZeroMemory(state.PairingKeyText, sizeof state.PairingKeyText);
  }
  DrvApi_Open();

  m_docManager.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CRfPairWizDoc),
                                                     RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CRfPairWizView)));
  // The argument is the device, never a document: the program always
  // starts with a new one.
  CCommandLineInfo info;
  ParseCommandLine(info);
  if (!m_docManager.OnFileNew() || !m_pMainWnd) return FALSE;
  m_pMainWnd->ShowWindow(SW_HIDE);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

int CRfPairWizApp::ExitInstance() {
  DrvApi_Unload();
  return CWinApp::ExitInstance();
}

CRfPairWizApp theApp;

}  // namespace

}  // namespace rfpairwiz

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  return AfxWinMain(instance, previous, commandLine, show);
}
