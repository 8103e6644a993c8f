// Media, volume and browser commands to another program's window: as
// WM_APPCOMMAND, or as key strokes for programs that do not act on it.
#pragma once

#include <windows.h>

#include <map>
#include <memory>

#include "Afx.h"
#include "OrnWndApi.h"
#include "StdStr.h"

class CProcessFinder;

// The key functions of the newer line, by number.
enum T_KEYS : int {};

class ORNWND_API CAppCommand {
 public:
  CAppCommand();
  CAppCommand(const CAppCommand&);
  CAppCommand& operator=(const CAppCommand&);
  virtual ~CAppCommand();

  // The instance, made on first use and kept until the library unloads.
  static CAppCommand* Instance();

  static constexpr UINT kUnknown = 0xFFFFFFFF;
  static UINT ConvertKey(T_KEYS key);
  static UINT ConvertKey(CString name);

  bool SendToWnd(HWND window, T_KEYS key);
  bool SendToWnd(HWND window, CString name);
  // The flag has no effect.
  virtual bool SendToWnd(HWND window, UINT command, bool flag);

  // WM_APPCOMMAND, sent; true when the window handled it.
  bool sendAppCommand(HWND window, UINT command, bool flag);
  // The command's key strokes; false when it has none.
  bool sendKeystroke(UINT command);

  static std::map<UINT, CStdStr<wchar_t>> s_mapDefault;
  static std::unique_ptr<CAppCommand> s_pInstance;

 protected:
  static CAppCommand* Instantiate();
  static CProcessFinder* Finder();
};

// Browser back and forward and mute go as key strokes always.
class ORNWND_API AppCommand2k : public CAppCommand {
 public:
  using CAppCommand::SendToWnd;
  bool SendToWnd(HWND window, UINT command, bool flag) override;
};
