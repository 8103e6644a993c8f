// The server module: lock count, registrar resources, type library and
// implemented categories.
#include "Atl.h"
#include "AtlInternal.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

CComModule* g_module = nullptr;

// A script resource is UTF-16 with its byte-order mark, or 8-bit text in
// the ANSI code page.
std::wstring DecodeScript(const BYTE* bytes, DWORD size) {
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes + 2), (size - 2) / sizeof(wchar_t));
  std::wstring text;
  int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size), nullptr, 0);
  if (n > 0) {
    text.resize(n);
    MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(size), text.data(), n);
  }
  return text;
}

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::wstring GuidText(REFGUID guid) {
  wchar_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(AtlThisModule(), path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

HINSTANCE AtlThisModule() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

CComModule::CComModule() { g_module = this; }

CComModule* AtlModule() { return g_module; }

HINSTANCE CComModule::GetModuleInstance() const { return AtlThisModule(); }

HRESULT CComModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
  HINSTANCE module = GetResourceInstance();
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(nResID), L"REGISTRY");
  if (!info) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  HGLOBAL data = LoadResource(module, info);
  const BYTE* bytes = data ? static_cast<const BYTE*>(LockResource(data)) : nullptr;
  if (!bytes) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  RegistrarReplacements replacements{{L"MODULE", ModulePath()}};
  for (const _ATL_REGMAP_ENTRY* entry = pMapEntries; entry && entry->szKey; ++entry)
    replacements.emplace_back(entry->szKey, entry->szData ? entry->szData : L"");
  return RegistrarRunScript(DecodeScript(bytes, SizeofResource(module, info)), replacements, bRegister != FALSE);
}

HRESULT CComModule::RegisterTypeLib() {
  std::wstring path = ModulePath();
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  hr = ::RegisterTypeLib(library, path.data(), nullptr);
  library->Release();
  return hr;
}

HRESULT CComModule::UnRegisterTypeLib() {
  ITypeLib* library = nullptr;
  HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, &library);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = library->GetLibAttr(&attr);
  if (SUCCEEDED(hr)) {
    wchar_t version[32];
    wsprintfW(version, L"\\%x.%x", attr->wMajorVerNum, attr->wMinorVerNum);
    // Nothing to remove when this version is not registered.
    if (KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\" + GuidText(attr->guid) + version))
      hr = ::UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
    library->ReleaseTLibAttr(attr);
  }
  library->Release();
  return hr;
}

HRESULT AtlRegisterImplCategories(REFCLSID clsid, const std::vector<CATID>& categories) {
  CComApartmentScope apartment;
  CComPtr<ICatRegister> registrar;
  HRESULT hr = registrar.CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  return registrar->RegisterClassImplCategories(clsid, static_cast<ULONG>(categories.size()),
                                                const_cast<CATID*>(categories.data()));
}

HRESULT AtlUnRegisterImplCategories(REFCLSID clsid, const std::vector<CATID>& categories) {
  std::vector<CATID> listed;
  std::wstring base = L"CLSID\\" + GuidText(clsid) + L"\\Implemented Categories\\";
  for (const CATID& category : categories)
    if (KeyExists(HKEY_CLASSES_ROOT, base + GuidText(category))) listed.push_back(category);
  if (listed.empty()) return S_OK;
  CComApartmentScope apartment;
  CComPtr<ICatRegister> registrar;
  HRESULT hr = registrar.CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  return registrar->UnRegisterClassImplCategories(clsid, static_cast<ULONG>(listed.size()), listed.data());
}

HRESULT CComBSTR::ToLower() {
  if (m_str) CharLowerBuffW(m_str, SysStringLen(m_str));
  return S_OK;
}
