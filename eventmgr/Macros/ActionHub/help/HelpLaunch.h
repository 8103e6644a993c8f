// Opening files and programs through the shell, a handler's help page in
// the help viewer, and the path macros of handler parameters.
#pragma once

#include <windows.h>

#include <string>

#include "ActionInterfaces.h"
#include "StdStr.h"

namespace orn {

// "open" through the shell, shown normally. With handOverForeground the
// desktop holds the foreground during the start and the window that had it
// gets it back afterwards. True when the shell reports success.
bool ShellOpen(const wchar_t* file, const wchar_t* parameters, HWND owner, bool handOverForeground);

// The handler's "HelpFile" below the host's device-description root, in
// "TarvHelp.exe" beside the main program, titled by the text of
// "HelpTitle". Silent when a piece is missing. Near the right or bottom
// edge of the work area a viewer that is not yet running is started a
// second time, 300 ms later.
void ShowHandlerHelp(IHandler* handler);

// Replaces, in place and case-sensitively, $DESKTOP, $PROGRAMMENU,
// $PROGRAMDIR, $HERE, $TEMP, $WINDOWS and $SYSTEM by their folders (no
// trailing backslash), in that order. The folders are read once per
// process.
void ExpandPathMacros(CStdStr<wchar_t>& text);

// The program folder (the running program's, or the seam's), ending in a
// backslash: where "search.xml", "externalapps.xml" and the help files lie.
CStdStr<wchar_t> ProgramFolder();
// Seam: a folder that replaces the program's (empty: none); the previous.
std::wstring SetProgramFolder(const std::wstring& folder);

// The HTML help call: HtmlHelpW of "hhctrl.ocx", or the seam's.
using HtmlHelpFn = HWND(WINAPI*)(HWND owner, const wchar_t* path, UINT command, DWORD_PTR data);
HtmlHelpFn SetHtmlHelp(HtmlHelpFn help);  // null: the system's; the previous
void ShowHtmlHelpTopic(HWND owner, const CStdStr<wchar_t>& path);

// "<program folder>\<file>.chm ::/html/<page>.htm" as a topic without an
// owner. Nothing when either name is empty or is not a base name (holds
// "\", "/", ":" or ".."): the names come from handler parameters.
void ShowProgramHelpPage(const CStdStr<wchar_t>& file, const CStdStr<wchar_t>& page);

}  // namespace orn
