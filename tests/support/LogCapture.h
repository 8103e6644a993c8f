// The log library's lines, written by this process and the libraries it
// loaded, captured into a file of a temporary folder while the object lives
// (the previous output is put back at its end). For tests that link the log
// library (OrnUtil).
#pragma once

#include <cstdio>
#include <string>

#include "TarvLog.h"
#include "TestSupport.h"

namespace zephtest {

class LogCapture {
 public:
  LogCapture() : path_(temp_.Path() + L"log.xml"), saved_(OutputToFILE::Stream()) {
    file_ = _wfopen(path_.c_str(), L"wb");
    if (file_) OutputToFILE::Stream() = file_;
  }
  ~LogCapture() {
    OutputToFILE::Stream() = saved_;
    if (file_) fclose(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool Open() const { return file_ != nullptr; }
  // The lines so far (UTF-16 in a binary file).
  std::wstring Text() const {
    if (file_) fflush(file_);
    const std::string bytes = ReadFileBytes(path_);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
  }
  // How many lines carry exactly this message.
  size_t Count(const std::wstring& message) const {
    const std::wstring text = Text(), needle = L"message=\"" + message + L"\"";
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
  }
  bool Has(const std::wstring& message) const { return Count(message) > 0; }

 private:
  TempDir temp_;
  std::wstring path_;
  FILE* saved_;
  FILE* file_ = nullptr;
};

}  // namespace zephtest
