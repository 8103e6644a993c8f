// Key strokes in the key notation, command strings and the clipboard
// shortcuts, sent to the program in front.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "OSInfo.h"
#include "OrnUtilApi.h"

enum SKERR {
  SKERR_NONE = 0,
  SKERR_MISSINGCLOSEBRACE = 1,
  SKERR_INVALIDKEY = 2,
  SKERR_MISSINGCLOSEPAREN = 3,
  SKERR_INVALIDCOUNT = 4,
  SKERR_STRINGTOOLONG = 5,
  SKERR_CANTFINDMENU = 8,
};

ORNUTIL_API SKERR SendKeys(const wchar_t* text);
// Escapes the notation's special characters so that SendKeys types the text.
ORNUTIL_API void SendKeysRemoveSpecialChars(CString& text);
// Releases the keys that "[...]" left held, last pressed first.
ORNUTIL_API void SendKeys_ReleaseAll();

// Injects single key events, 40 ms apart, through SendInput where the
// platform has it.
class ORNUTIL_API PressKeyHelper {
 public:
  PressKeyHelper();
  virtual ~PressKeyHelper();
  PressKeyHelper(const PressKeyHelper&) = delete;
  PressKeyHelper& operator=(const PressKeyHelper&) = delete;

  void SendKey(WORD key, DWORD flags);

 private:
  using SendInputFn = UINT(WINAPI*)(UINT, LPINPUT, int);

  CPlatforme m_platform;
  HMODULE m_user32 = nullptr;
  SendInputFn m_sendInput = nullptr;
};
