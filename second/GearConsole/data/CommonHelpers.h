// Small services the settings program shares: paths, version resources,
// the desktop-composition probe, the key-name parameter and the desktop
// search engine's presence.
#pragma once

#include <windows.h>
#include <uxtheme.h>

#include <functional>
#include <string>

#include "FileVersionInfo.h"
#include "KeyLParam.h"
#include "PathUtil.h"
#include "StdStr.h"

namespace gearconsole {

// A file or folder matches the path (wildcards allowed).
using datalib::FileExists;
// The event manager's reader of version resources, compiled in.
using velmarisii::CFileVersionInfo;
// The key-message parameter for GetKeyNameTextW, shared with the handlers.
using orn::KeyLParam;

// Two texts equal but for letter case (the C library's rule).
inline bool SameTextNoCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// The path made of the string as folder and the file name (at most 260
// characters).
void AppendFileName(CStdStr<wchar_t>& path, const wchar_t* fileName);
// The folder text unchanged when it is shorter than five characters or
// already names a file with a three-letter extension; else folder + name +
// extension.
CStdStr<wchar_t>& BuildFilePath(CStdStr<wchar_t>& out, const wchar_t* folder, const wchar_t* name,
                                const wchar_t* extension);

// Whether glass effects can be drawn: desktop composition was on and the
// theme library draws glowing text when Load ran.
class CDwmHelper {
 public:
  CDwmHelper() = default;
  ~CDwmHelper() { Unload(); }
  CDwmHelper(const CDwmHelper&) = delete;
  CDwmHelper& operator=(const CDwmHelper&) = delete;

  void Load();
  // Asked anew each time, once Load found the helper available.
  bool IsCompositionEnabled() const;
  // Tests reach the glass and buffered-paint paths on a system without
  // composition: every helper then answers that it is on.
  static void ForceCompositionForTests(bool on) { s_forced = on; }
  // The glass frame extended into the window's client area by the margins;
  // false without the composition library.
  bool ExtendFrameIntoClientArea(HWND window, const MARGINS& margins) const;
  void Unload();
  bool IsAvailable() const { return available_; }

 private:
  bool available_ = false;
  HMODULE module_ = nullptr;
  static inline bool s_forced = false;
};

// Draws through a buffered paint of the rectangle (a top-down bitmap, erased
// first), sets every pixel's alpha to 255 and copies the buffer to the DC;
// false, nothing drawn, when buffered painting gives no DC.
bool DrawBuffered(HDC dc, const RECT& rect, const std::function<void(HDC)>& draw);

// HKCU "Software\Google\Google Desktop\API" "search_url" can be read into
// 1025 bytes.
bool IsDesktopSearchInstalled();

}  // namespace gearconsole
