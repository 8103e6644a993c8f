// The module: the COM entry points and the server's registration.
#include <string>

#include "Atl.h"
#include "MediaInterfaces.h"
#include "VelmarisCOMServer.h"
#include "resource.h"

namespace velmariscomwmp9 {

namespace {

const wchar_t kAppId[] = L"{63A53D79-09D3-4673-90E5-75A0F270983D}";
const wchar_t kClassKey[] = L"{68B482DB-D106-4B53-B613-BA8A1E6B539E}";
const wchar_t kSurrogateKey[] = L"SOFTWARE\\Classes\\Wow6432Node\\AppID\\{63A53D79-09D3-4673-90E5-75A0F270983D}";
const wchar_t kObjectsKey[] = L"Velmaris Objects";
const wchar_t kApplicationsKey[] = L"Velmaris Applications";

// {280CCC1A-8D6D-423C-BC8B-C0AAE4B03F02}: the category the directory looks in.
const CATID kVelmarisObjectsCategory = {0x280ccc1a, 0x8d6d, 0x423c, {0xbc, 0x8b, 0xc0, 0xaa, 0xe4, 0xb0, 0x3f, 0x02}};

CComModule g_module;
// What the scripts take besides the module's path.
_ATL_REGMAP_ENTRY g_replacements[] = {{L"APPID", kAppId}, {nullptr, nullptr}};
CComClassFactory<CVelmarisCOM> g_factory;

HRESULT FromStatus(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }
bool Absent(LONG status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

std::wstring UpperId(REFIID iid) {
  wchar_t text[40] = {};
  StringFromGUID2(iid, text, 40);
  CharUpperBuffW(text, 40);
  return text;
}

LONG SetEmptyText(HKEY key, const wchar_t* name) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t));
}

// The class's registration: its script, then its category (the script
// replaces the class key whole).
HRESULT RegisterModule() {
  HRESULT hr = g_module.RegisterTypeLib();
  if (SUCCEEDED(hr)) hr = g_module.UpdateRegistryFromResource(IDR_VELMARISCOM, TRUE, g_replacements);
  if (SUCCEEDED(hr)) hr = AtlRegisterImplCategories(CLSID_VelmarisCOM, {kVelmarisObjectsCategory});
  return hr;
}

// What the directory reads: the interfaces of the table this class serves
// and the executables it speaks for, as value names.
HRESULT WriteDirectoryKeys() {
  HKEY classes;
  LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS, &classes);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  HKEY server;
  status = RegCreateKeyExW(classes, kClassKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &server, nullptr);
  RegCloseKey(classes);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  const IID* objects[] = {&IID_IVelmarisMediaPresets, &IID_IVelmarisMediaInfo,    &IID_IVelmarisMediaScan,
                          &IID_IVelmarisMediaMode,    &IID_IVelmarisMediaLibrary, &IID_IVelmarisApp};
  HKEY key = nullptr;
  status = RegCreateKeyExW(server, kObjectsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    for (size_t i = 0; status == ERROR_SUCCESS && i < std::size(objects); ++i)
      status = SetEmptyText(key, UpperId(*objects[i]).c_str());
    RegCloseKey(key);
  }
  if (status == ERROR_SUCCESS)
    status = RegCreateKeyExW(server, kApplicationsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = SetEmptyText(key, L"EHSHELL.EXE");
    if (status == ERROR_SUCCESS) status = SetEmptyText(key, L"WMPLAYER.EXE");
    RegCloseKey(key);
  }
  RegCloseKey(server);
  return FromStatus(status);
}

// The 32-bit surrogate value, only where its application key exists.
HRESULT SetSurrogate(bool add) {
  HKEY key;
  LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSurrogateKey, 0, KEY_SET_VALUE, &key);
  if (Absent(status)) return S_OK;
  if (status != ERROR_SUCCESS) return FromStatus(status);
  status = add ? SetEmptyText(key, L"DllSurrogate") : RegDeleteValueW(key, L"DllSurrogate");
  RegCloseKey(key);
  return Absent(status) ? S_OK : FromStatus(status);
}

HRESULT RemoveDirectoryKeys() {
  HKEY server;
  LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClassKey).c_str(), 0, KEY_ALL_ACCESS,
                              &server);
  if (Absent(status)) return S_OK;
  if (status != ERROR_SUCCESS) return FromStatus(status);
  HRESULT first = S_OK;
  for (const wchar_t* name : {kObjectsKey, kApplicationsKey}) {
    status = RegDeleteTreeW(server, name);
    if (status == ERROR_SUCCESS) status = RegDeleteKeyW(server, name);
    if (!Absent(status) && status != ERROR_SUCCESS && SUCCEEDED(first)) first = FromStatus(status);
  }
  RegCloseKey(server);
  return first;
}

}  // namespace

}  // namespace velmariscomwmp9

using namespace velmariscomwmp9;

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_VelmarisCOM) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }

// Answers the first failing step's code.
STDAPI DllRegisterServer() {
  const LCID locale = GetThreadLocale();
  SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
  HRESULT hr = g_module.UpdateRegistryFromResource(IDR_APPID, TRUE, g_replacements);
  if (SUCCEEDED(hr)) hr = RegisterModule();
  SetThreadLocale(locale);
  if (SUCCEEDED(hr)) hr = WriteDirectoryKeys();
  if (SUCCEEDED(hr)) hr = SetSurrogate(true);
  return hr;
}

// Goes through every step; what is already absent is no failure.
STDAPI DllUnregisterServer() {
  HRESULT first = RemoveDirectoryKeys();
  auto keep = [&first](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };
  keep(SetSurrogate(false));
  const LCID locale = GetThreadLocale();
  SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
  keep(AtlUnRegisterImplCategories(CLSID_VelmarisCOM, {kVelmarisObjectsCategory}));
  keep(g_module.UpdateRegistryFromResource(IDR_VELMARISCOM, FALSE, g_replacements));
  keep(g_module.UnRegisterTypeLib());
  keep(g_module.UpdateRegistryFromResource(IDR_APPID, FALSE, g_replacements));
  SetThreadLocale(locale);
  return first;
}
