#include "FakePlayer.h"

#include "TestSupport.h"

namespace fakeplayer {

namespace {
const std::wstring kKey = std::wstring(L"CLSID\\") + kControlClsid;
}

FakePlayerRegistration::FakePlayerRegistration() : saved_(HKEY_CLASSES_ROOT, kKey) {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kKey.c_str());
  HKEY key;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (kKey + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  std::wstring path = zephtest::TestDir() + L"zephfakeplayer.dll";
  ok_ = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
        RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Apartment"),
                       sizeof L"Apartment") == ERROR_SUCCESS;
  RegCloseKey(key);
  FakePlayerReset();
}

FakePlayerRegistration::~FakePlayerRegistration() = default;

}  // namespace fakeplayer
