// A snapshot of the program in the foreground: its window, caption,
// executable and file version.
#pragma once

#include <windows.h>

#include <memory>

#include "OrnWndApi.h"
#include "StdStr.h"

class CVerNum;

class ORNWND_API IRunningApplicationInfo {
 public:
  virtual ~IRunningApplicationInfo();
  virtual CVerNum* version() = 0;
  virtual CStdStr<wchar_t> fullPathName() = 0;
  virtual CStdStr<wchar_t> exeName() = 0;
  virtual HWND handleToWnd() = 0;
  virtual CStdStr<wchar_t> caption() = 0;
};

class ORNWND_API ForegroundApplicationInfo : public IRunningApplicationInfo {
 public:
  ForegroundApplicationInfo();
  ~ForegroundApplicationInfo() override;

  CVerNum* version() override;
  CStdStr<wchar_t> fullPathName() override;
  CStdStr<wchar_t> exeName() override;
  HWND handleToWnd() override;
  CStdStr<wchar_t> caption() override;
  // Records the program in front now; false only without a process finder.
  virtual bool captureCurrentInformation();

 private:
  ForegroundApplicationInfo(const ForegroundApplicationInfo&);
  ForegroundApplicationInfo& operator=(const ForegroundApplicationInfo&);

  CVerNum* m_pVersion;
  CStdStr<wchar_t> m_fullPath;
  CStdStr<wchar_t> m_exeName;
  CStdStr<wchar_t> m_caption;
  HWND m_hWnd = nullptr;
};
