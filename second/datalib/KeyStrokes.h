// Keystroke strings typed into the program in front, single key events for
// the clipboard shortcuts, and the Windows version probe that decides how
// they are injected. The interpreter's state belongs to the module that
// compiles this library in.
#pragma once

#include <windows.h>

namespace datalib {

// 0 done; 1 a brace without its "}"; 2 an unknown key name; 3 a "(" without
// its ")"; 4 a bad repeat count; 5 the key queue is full; 8 a "{Menu"
// command found no menu, sub-menu or item; 7 (kSendBusy) while another
// string is still being played: a warning beep, nothing sent. Parse errors
// type nothing.
constexpr int kSendBusy = 7;
int SendKeys(const wchar_t* keys);
WORD KeyNameToVirtualKey(const wchar_t* name);

class CPlatform {
 public:
  // Version codes: 0 95, 1 98, 2 Me, 3 NT 3.x, 4 NT 4, 5 2000, 6 XP; every
  // later version is kLaterVersion (it injects through SendInput).
  static constexpr int kLaterVersion = 7;

  CPlatform();
  virtual ~CPlatform() = default;

  const OSVERSIONINFOW& VersionInfo() const { return m_osvi; }
  bool Is9x() const { return m_is9x != 0; }
  int VersionCode() const { return m_code; }

 private:
  OSVERSIONINFOW m_osvi;
  BYTE m_is9x;
  int m_code;
};

// One key event at a time, each followed by 40 ms, through SendInput (scan
// code 0); keybd_event on Windows 95 or when SendInput cannot be bound.
class PressKeyHelper {
 public:
  PressKeyHelper();
  virtual ~PressKeyHelper();
  PressKeyHelper(const PressKeyHelper&) = delete;
  PressKeyHelper& operator=(const PressKeyHelper&) = delete;

  void SendKey(WORD key, DWORD flags);

 private:
  using SendInputFn = UINT(WINAPI*)(UINT, LPINPUT, int);

  CPlatform m_platform;
  HMODULE m_user32 = nullptr;
  SendInputFn m_sendInput = nullptr;
};

}  // namespace datalib
