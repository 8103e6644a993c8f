#include "GDesktopApp.h"

#include <new>

#include "BrowserCommands.h"
#include "Registry.h"

namespace orn {

namespace {
constexpr wchar_t kKey[] = L"Software\\Google\\Google Desktop\\API";
constexpr wchar_t kValue[] = L"search_url";
}  // namespace

bool CGDesktopApp::IsInstalled() {
  CRegistryClass registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  return registry.SetKey(kKey, 0) && registry.ValueExists(kValue);
}

bool CGDesktopApp::Initialize() {
  if (m_ready) return true;
  CRegistryClass registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (registry.SetKey(kKey, 0) && registry.ValueExists(kValue))
    m_searchUrl = static_cast<const wchar_t*>(registry.ReadString(kValue, L""));
  m_ready = m_searchUrl.empty() ? 0 : 1;
  return m_ready != 0;
}

bool CGDesktopApp::Search(const CStdStr<wchar_t>& text) {
  if (!Initialize()) return false;
  auto* browser = new (std::nothrow) CHandlerBrowserCommands;
  if (!browser) return true;
  browser->SetParamText(L"ActionName", L"GOTOWEBADDRESS");
  browser->SetParamText(L"URL", (m_searchUrl + text).c_str());
  browser->Go(nullptr, nullptr);
  browser->Release();
  return true;
}

}  // namespace orn
