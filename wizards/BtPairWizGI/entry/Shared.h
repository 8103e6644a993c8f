// What the view, the pages and the pop-up share: the host's window and
// message (the view's copies, which it forgets on a quiet close), the
// command block, the library's parser and its folders.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

#include "GuiCommandBlock.h"
#include "OrnXML.h"

namespace btwiz {

extern std::atomic<HWND> g_viewHost;
extern UINT g_viewMessage;
extern GuiCommandBlock* g_viewBlock;

// Posts (host message, code, 0) to the host while its window is known.
void NotifyHost(int code);

// The library's one parser, bound to "BtPairWizGI.xml" by the frame.
ornxml::CXMLParser& Parser();
// The text of a key; the key itself when the file lacks it.
std::wstring Text(const wchar_t* key);
inline bool HasText(const wchar_t* key) { return Text(key) != key; }

HMODULE Module();
// The library's own folder, with a trailing backslash.
std::wstring ModuleFolder();
// ModuleFolder() + "BTWizard\Pictures\".
std::wstring PicturesFolder();

// A text of one argument filled as the notices are: the argument in place of
// the first "%s" or "%S", nothing else of the text read as a format.
std::wstring FillArgument(const std::wstring& format, const std::wstring& argument);
// 8-bit text of the block to wide, through the system's code page.
std::wstring Widen(const std::string& text);

}  // namespace btwiz
