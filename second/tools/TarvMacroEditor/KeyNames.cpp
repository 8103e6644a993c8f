#include "KeyNames.h"

#include <cstdio>

namespace tarvmacro {

namespace {

std::wstring ScanCodeText(USHORT scanCode) {
  wchar_t text[16];
  swprintf(text, 16, L"0X%X", scanCode);
  return text;
}

bool IsExtendedKey(USHORT vk) {
  return vk == VK_CANCEL || (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_SNAPSHOT || vk == VK_INSERT ||
         vk == VK_DELETE || vk == VK_DIVIDE || vk == VK_NUMLOCK;
}

}  // namespace

std::wstring GetKeyDisplayName(USHORT scanCode, USHORT keyFlags, USHORT virtualKey) {
  if (virtualKey >= VK_BROWSER_BACK && virtualKey <= VK_LAUNCH_APP2) return ScanCodeText(scanCode);
  LONG param = static_cast<LONG>(scanCode) << 16;
  if ((keyFlags & RI_KEY_E0) || IsExtendedKey(virtualKey)) param |= 1 << 24;
  wchar_t name[1024] = {};
  if (GetKeyNameTextW(param, name, 1024) > 0) return name;
  return ScanCodeText(scanCode);
}

std::wstring GetMouseEventName(int value, const EditorStrings& strings) {
  static const struct {
    int value;
    const wchar_t* id;
  } kNames[] = {
      {1, L"MOUSEBUTTON_1_DOWN"}, {2, L"MOUSEBUTTON_1_UP"},   {4, L"MOUSEBUTTON_2_DOWN"},
      {8, L"MOUSEBUTTON_2_UP"},   {16, L"MOUSEBUTTON_3_DOWN"}, {32, L"MOUSEBUTTON_3_UP"},
      {64, L"MOUSEBUTTON_4_DOWN"}, {128, L"MOUSEBUTTON_4_UP"}, {256, L"MOUSEBUTTON_5_DOWN"},
      {512, L"MOUSEBUTTON_5_UP"}, {kWheelForwardName, L"WHEELFORWARD"}, {kWheelBackwardName, L"WHEELBACKWARD"},
  };
  std::wstring text;
  for (const auto& n : kNames) {
    if (n.value == value) strings.Lookup(n.id, text);
  }
  return text;
}

}  // namespace tarvmacro
