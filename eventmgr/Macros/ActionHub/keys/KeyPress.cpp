#include "KeyPress.h"

#include <stdexcept>

#include "KeySender.h"

namespace orn {

CKtPressKey::CKtPressKey() {
  if (m_platform.Kind() == 0) return;  // the first 9x release has no SendInput
  m_user32 = LoadLibraryW(L"USER32.DLL");
  if (m_user32)
    m_sendInput = reinterpret_cast<SendInputFn>(reinterpret_cast<void*>(GetProcAddress(m_user32, "SendInput")));
}

CKtPressKey::~CKtPressKey() {
  if (m_user32) FreeLibrary(m_user32);
}

void CKtPressKey::PressKey(BYTE virtualKey, DWORD flags) {
  keyinput::InjectKey(m_sendInput, virtualKey, flags, false);
}

namespace Modifier {

namespace {

void CheckBit(unsigned bit) {
  if (bit > 15) throw std::out_of_range("modifier bit above 15");
}

// The key read for a bit (0 for a bit without one).
int KeyOfBit(unsigned bit, bool eitherSide) {
  switch (bit) {
    case 0: case 7: return eitherSide ? VK_CONTROL : (bit == 0 ? VK_LCONTROL : VK_RCONTROL);
    case 1: case 8: return eitherSide ? VK_SHIFT : (bit == 1 ? VK_LSHIFT : VK_RSHIFT);
    case 2: return VK_LWIN;
    case 9: return VK_RWIN;
    case 3: case 10: return eitherSide ? VK_MENU : (bit == 3 ? VK_LMENU : VK_RMENU);
    case 11: return VK_MENU;
    default: return 0;
  }
}

}  // namespace

ModifierState::ModifierState(DWORD bits, bool consultSystem) : m_bits(bits & 0xFFFF) {
  SetEitherSide(consultSystem ? !OSInfo().distinguishesLeftRightModifiers() : true);
}

void ModifierState::SetEitherSide(bool on) {
  if (on)
    m_bits |= kEitherSide;
  else
    m_bits &= ~kEitherSide;
}

void ModifierState::SetModifier(unsigned bit, bool on) {
  CheckBit(bit);
  if (on)
    m_bits |= 1u << bit;
  else
    m_bits &= ~(1u << bit);
}

void ModifierState::ReadKey(unsigned bit) {
  CheckBit(bit);
  const int key = KeyOfBit(bit, (m_bits & kEitherSide) != 0);
  SetModifier(bit, key != 0 && (GetAsyncKeyState(key) & 0x8000) != 0);
}

bool ModifierState::Equals(const ModifierState& other) const {
  if (!(m_bits & kEitherSide)) return m_bits == other.m_bits;
  return (m_bits & 0x3FFF) == (other.m_bits & 0x3FFF);
}

}  // namespace Modifier
}  // namespace orn
