// One injected keyboard event, and a set of modifier keys that can be read
// from the keyboard and compared.
#pragma once

#include <windows.h>

#include "OSInfo.h"

namespace orn {

class CKtPressKey {
 public:
  // Binds SendInput on every system but the first 9x release.
  CKtPressKey();
  virtual ~CKtPressKey();
  CKtPressKey(const CKtPressKey&) = delete;
  CKtPressKey& operator=(const CKtPressKey&) = delete;

  // One key event (flags: KEYEVENTF_KEYUP, ...). Through SendInput it is
  // followed by a 40 ms pause, so that the receiver tells down from up.
  void PressKey(BYTE virtualKey, DWORD flags);

 private:
  using SendInputFn = UINT(WINAPI*)(UINT, LPINPUT, int);
  CPlatforme m_platform;
  HMODULE m_user32 = nullptr;
  SendInputFn m_sendInput = nullptr;
};

namespace Modifier {

class IModifierStateConfig {
 public:
  virtual ~IModifierStateConfig() = default;
  virtual void SetEitherSide(bool on) = 0;
  virtual void SetModifier(unsigned bit, bool on) = 0;
};

// Bits: 0 left Ctrl, 1 left Shift, 2 left Windows, 3 left Alt, 7 right
// Ctrl, 8 right Shift, 9 right Windows, 10 right Alt, 11 either Alt; 15
// reads left and right keys through their common key. Other bits have no
// key. Bit numbers above 15 throw std::out_of_range.
class ModifierState : public IModifierStateConfig {
 public:
  static constexpr DWORD kEitherSide = 0x8000;

  // consultSystem: the either-side flag follows whether the system tells
  // left from right; otherwise it is always set.
  ModifierState(DWORD bits, bool consultSystem);

  void SetEitherSide(bool on) override;
  void SetModifier(unsigned bit, bool on) override;
  // Sets the bit when its key is down now, clears it otherwise.
  void ReadKey(unsigned bit);
  bool Equals(const ModifierState& other) const;
  bool Differs(const ModifierState& other) const { return !Equals(other); }

  DWORD Bits() const { return m_bits; }

 private:
  DWORD m_bits;
};

}  // namespace Modifier
}  // namespace orn
