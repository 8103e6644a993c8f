#include "KeyLampModule.h"

#include <cwchar>

#include "TrayLockIcon.h"

namespace orn {

namespace {

HMODULE g_module = nullptr;
// Made when the library loads, in this order, and gone when it unloads:
// the owner's end takes its icons out of the notification area.
ornxml::CXMLParser g_parser;
const UINT g_showAll = RegisterWindowMessageW(L"VelmarisShowAllTrayLockIcons");
CTrayIconOwnerWnd g_owner;

}  // namespace

HMODULE KeyLampModule() { return g_module; }
void SetKeyLampModule(HMODULE module) { g_module = module; }
ornxml::CXMLParser& KeyLampParser() { return g_parser; }

CStdStr<wchar_t> KeyLampText(const wchar_t* key) {
  const wchar_t* text = g_parser.LoadStringW(key);
  return text ? text : key;
}

int DecimalOf(const wchar_t* text) { return text ? static_cast<int>(wcstol(text, nullptr, 10)) : 0; }

int KeyLampNumber(const wchar_t* key) { return DecimalOf(KeyLampText(key).c_str()); }

CTrayIconOwnerWnd& TrayIconOwner() { return g_owner; }
UINT ShowAllTrayLockIconsMessage() { return g_showAll; }

}  // namespace orn
