// What the library's code reaches of its module: the instance handle kept
// at load, the customisation parser, texts and numbers by key, the one
// owner window of the lock-key icons and the show-all message.
#pragma once

#include <windows.h>

#include "OrnXML.h"
#include "StdStr.h"

namespace orn {

class CTrayIconOwnerWnd;

HMODULE KeyLampModule();
void SetKeyLampModule(HMODULE module);
ornxml::CXMLParser& KeyLampParser();
// The parser's text of the key (the key itself when the file lacks it).
CStdStr<wchar_t> KeyLampText(const wchar_t* key);
// The key's text as a decimal number; 0 for a text that is none.
int KeyLampNumber(const wchar_t* key);
// A decimal text as a number; 0 for null or a text that is none.
int DecimalOf(const wchar_t* text);
CTrayIconOwnerWnd& TrayIconOwner();
// The registered "VelmarisShowAllTrayLockIcons" (wParam 1 show, 0 hide).
UINT ShowAllTrayLockIconsMessage();

}  // namespace orn
