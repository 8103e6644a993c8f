#include "KeyLParam.h"

namespace orn {

KeyLParam& KeyLParam::Init() {
  keyDown = 1;
  repeatCount = 1;
  previousState = 0;
  dontCare = 1;
  return *this;
}

LPARAM KeyLParam::Build(BYTE scanCode) const {
  DWORD value = repeatCount;
  value |= static_cast<DWORD>(scanCode) << 16;
  if (dontCare) value |= 1u << 25;
  if (keyDown ? previousState != 0 : true) value |= 1u << 30;
  if (!keyDown) value |= 1u << 31;
  return static_cast<LPARAM>(value);
}

}  // namespace orn
