// A program as the handlers' foreground record describes it, made up by a
// test: executable name, version, window and caption.
#pragma once

#include <windows.h>

#include "ForegroundApp.h"
#include "StdStr.h"
#include "VerInfo.h"

class FakeApplication : public IRunningApplicationInfo {
 public:
  FakeApplication(const wchar_t* exe, WORD major, WORD minor, HWND window = nullptr, const wchar_t* caption = L"")
      : exe_(exe), version_(major, minor, 0, 0), window_(window), caption_(caption) {}
  CVerNum* version() override { return &version_; }
  CStdStr<wchar_t> fullPathName() override { return L"C:\\Apps\\" + exe_; }
  CStdStr<wchar_t> exeName() override { return exe_; }
  HWND handleToWnd() override { return window_; }
  CStdStr<wchar_t> caption() override { return caption_; }

 private:
  CStdStr<wchar_t> exe_;
  CVerNum version_;
  HWND window_;
  CStdStr<wchar_t> caption_;
};
