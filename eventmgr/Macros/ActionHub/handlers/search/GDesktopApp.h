// CGDesktopApp: hands a search text to the desktop search application, which
// publishes its search address under HKCU
// "Software\Google\Google Desktop\API" "search_url"; the text is appended
// and the address opened in the web browser.
#pragma once

#include "StdStr.h"

namespace orn {

class CGDesktopApp {
 public:
  CGDesktopApp() = default;
  virtual ~CGDesktopApp() = default;

  // The key opens and holds "search_url" (even an empty one).
  static bool IsInstalled();
  // Reads the address unless already ready; ready when it is not empty.
  bool Initialize();
  // Opens the address followed by the text as it is; false when not ready.
  bool Search(const CStdStr<wchar_t>& text);

 private:
  CStdStr<wchar_t> m_searchUrl;
  int m_ready = 0;
};

}  // namespace orn
