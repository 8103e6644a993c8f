// A wide text formatted as printf does (the C runtime's wide forms: %s and
// %c take wide arguments).
#pragma once

#include <cstdarg>

#include "StdStr.h"

namespace orn {

class cFormat {
 public:
  explicit cFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    m_text.FormatV(format, args);
    va_end(args);
  }
  const CStdStr<wchar_t>& Text() const { return m_text; }
  operator const CStdStr<wchar_t>&() const { return m_text; }

 private:
  CStdStr<wchar_t> m_text;
};

}  // namespace orn
