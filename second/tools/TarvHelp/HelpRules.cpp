#include "HelpRules.h"

#include <oleauto.h>

#include <cwctype>

namespace tarvhelp {

InputAction DecideInput(const tarvtools::RawEvent& event) {
  using tarvtools::RawEvent;
  if (event.kind == RawEvent::Keyboard) return event.virtualKey == VK_RETURN ? InputAction::None : InputAction::Close;
  if (event.kind == RawEvent::Mouse &&
      (event.buttonFlags == RI_MOUSE_LEFT_BUTTON_DOWN || event.buttonFlags == RI_MOUSE_LEFT_BUTTON_UP))
    return InputAction::CheckClick;
  return InputAction::None;
}

POINT PlaceAtCursor(SIZE window, SIZE page, POINT cursor, const RECT& work) {
  POINT at = {cursor.x - window.cx / 300, cursor.y - window.cy / 300};
  if (at.x < work.left) at.x = work.left + 5;
  if (at.x + page.cx > work.right) at.x = work.right - page.cx - 5;
  if (at.y < work.top) at.y = work.top + 5;
  if (at.y + page.cy > work.bottom) at.y = work.bottom - page.cy - 5;
  return at;
}

int ReadDecimal(const wchar_t* text) {
  if (!text) return 0;
  while (std::iswspace(*text)) ++text;
  bool negative = false;
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  unsigned int value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + static_cast<unsigned>(*text - L'0');
  return static_cast<int>(negative ? 0u - value : value);
}

int FirstArgumentAsInt(const DISPPARAMS& params) {
  if (params.cArgs == 0 || !params.rgvarg) return 0;
  // Arguments come last to first.
  const VARIANT& first = params.rgvarg[params.cArgs - 1];
  const VARIANT* arg = &first;
  if (V_VT(arg) == (VT_VARIANT | VT_BYREF)) {
    arg = V_VARIANTREF(arg);
    if (!arg) return 0;
  }
  if (V_VT(arg) == VT_BSTR) return ReadDecimal(V_BSTR(arg));
  if (V_VT(arg) == (VT_BSTR | VT_BYREF)) return V_BSTRREF(arg) ? ReadDecimal(*V_BSTRREF(arg)) : 0;
  VARIANT number;
  VariantInit(&number);
  int value = 0;
  if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT*>(arg), 0, VT_I4))) value = V_I4(&number);
  VariantClear(&number);
  return value;
}

}  // namespace tarvhelp
