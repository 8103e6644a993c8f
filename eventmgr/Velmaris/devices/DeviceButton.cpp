/*
 * Holds one button's number, name and parameters and turns the parameters into answers for
 * callers. The constructor declares the parameters; once they are loaded, OnParamsLoaded parses
 * Type into the flag array that the header's inline queries read. The other parameters are read
 * afresh on each call, so a later change to them shows at once, while a change to Type waits for
 * the next parse.
 */
#include "DeviceButton.h"

#include <cwchar>

namespace velmaris {

CDeviceButton::CDeviceButton() {
  DefineParamText(L"Type", L"");
  DefineParamText(L"IconLoc", L"");
  DefineParamInt(L"AppSpecificSettingHidden", 0);
  HideParam(L"AppSpecificSettingHidden");
  DefineParamInt(L"ShiftwellCapable", 0);
  HideParam(L"ShiftwellCapable");
}

int CDeviceButton::GetClassString(Text& out) {
  wchar_t number[16];
  swprintf(number, 16, L"%ld", m_number);
  out = Text(L"Number=\"") + number + L"\" Name=\"" + m_name + L"\"";
  return 1;
}

int CDeviceButton::OnParamsLoaded() {
  static const struct {
    const wchar_t* word;
    Flag flag;
  } kWords[] = {{L"HOTKEY", kHotKey}, {L"FKEY", kFKey},   {L"KNAVWHEEL", kKNavWheel},
                {L"HIDDEN", kHidden}, {L"VSCROLL", kVScroll}, {L"HSCROLL", kHScroll},
                {L"ZOOM", kZoom},     {L"SHIFTWELL", kShiftwell}, {L"FORCESHOW", kForceShow}};
  Text type;
  GetParam(L"Type", type);
  // Words are split at bars and matched whole, ignoring case: "HOTKEY|ZOOM" has its bar at 6, sets
  // kHotKey, then resumes at 7 for ZOOM. Unknown and empty words are skipped.
  size_t at = 0;
  while (at < type.size()) {
    const size_t bar = type.find(L'|', at);
    const Text word = type.substr(at, bar == Text::npos ? Text::npos : bar - at);
    for (const auto& entry : kWords)
      if (!word.empty() && _wcsicmp(word.c_str(), entry.word) == 0) m_flags[entry.flag] = 1;
    if (bar == Text::npos) break;
    at = bar + 1;
  }
  return 1;
}

BOOL CDeviceButton::GetName(wchar_t* buffer, int& capacity) {
  if (m_name.empty()) {
    if (buffer) buffer[0] = L'\0';
    return FALSE;
  }
  const int length = static_cast<int>(m_name.size());
  if (capacity <= length) {
    if (buffer && capacity > 0) buffer[0] = L'\0';
    capacity = length;
    return FALSE;
  }
  wmemcpy(buffer, m_name.c_str(), m_name.size() + 1);
  capacity = length;
  return TRUE;
}

void CDeviceButton::GetIconPath(Text& out) {
  Text icon;
  GetParam(L"IconLoc", icon);
  out = DescriptionRoot() + L"\\" + icon;
}

LONG CDeviceButton::IsAppSpecificSettingHidden() {
  // Buttons 1 and 2 answer 1 whatever the parameter says.
  if (m_number == 1 || m_number == 2) return 1;
  LONG value = 0;
  GetParamInt(L"AppSpecificSettingHidden", value);
  return value;
}

LONG CDeviceButton::IsShiftwellCapable() {
  LONG value = 0;
  GetParamInt(L"ShiftwellCapable", value);
  return value;
}

}  // namespace velmaris
