#include "Module.h"

#include "FileName.h"
#include "HostObject.h"
#include "MainFrm.h"
#include "Registry.h"

namespace ornui {

orn::IEventMgr* s_pEventMgr = nullptr;
orn::IDeviceBatteryMgr* s_pBatteryMgr = nullptr;
ornxml::CXMLParser* s_pXMLParser = nullptr;
CChildView* s_pChildView = nullptr;
int s_deviceTabAnchor = 0;
UINT s_helpBrowserCloseMessage = ::RegisterWindowMessageW(L"_Tarv_Help_Browser_Close_");

namespace {

ornxml::CXMLParser g_parser;
CMainFrame* g_mainFrame = nullptr;
HINSTANCE g_instance = nullptr;
AFX_EXTENSION_MODULE g_extension;

bool Present(const wchar_t* key, const wchar_t* text) {
  return text && *text && _wcsicmp(text, key) != 0;
}

}  // namespace

ornxml::CXMLParser* GetXMLParser() { return &g_parser; }
CMainFrame* GetMainFrame() { return g_mainFrame; }
void SetMainFrame(CMainFrame* frame) { g_mainFrame = frame; }
// The program's own when the library's code is compiled into it.
HINSTANCE GetModuleInstance() { return g_instance ? g_instance : ::GetModuleHandleW(nullptr); }

void PointParserAtCustomization() {
  const CFileName file(CFileName::ExeInstance, L"ornui", L"xml");
  g_parser.SetCustomizationFile(file.c_str(), nullptr);
}

CString LoadText(const wchar_t* key) { return CString(g_parser.LoadStringW(key)); }

bool FindText(const wchar_t* key, CString& text) {
  const wchar_t* loaded = g_parser.LoadStringW(key);
  if (!Present(key, loaded)) return false;
  text = loaded;
  return true;
}

CString LoadHostText(const wchar_t* key) {
  return CString(s_pXMLParser ? s_pXMLParser->LoadStringW(key) : key);
}

bool IsOemChannel() {
  CRegistry key;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", true) != ERROR_SUCCESS) return false;
  CStdStr<wchar_t> channel;
  key.ReadStringValue(L"Channel", channel);
  return _wcsicmp(channel.c_str(), L"oem") == 0;
}

}  // namespace ornui

extern "C" void* CreateUI() {
  return static_cast<orn::IORNUI*>(new (std::nothrow) ornui::CORNUI);
}

extern "C" BOOL WINAPI ORNUIDllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  using namespace ornui;
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(g_extension, instance)) return FALSE;
    new CDynLinkLibrary(g_extension);
    g_instance = instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    AfxTermExtensionModule(g_extension);
  }
  return TRUE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return ORNUIDllMain(instance, reason, reserved);
}
