// "RotateBtns": rotate keys. Each press turns the picture or page shown by
// the program in front a quarter turn left or right ("ActionName"'s sign;
// Ctrl held reverses it) the way that program understands; the Earth view
// turns by a degree and goes on turning while the key is held.
#pragma once

#include "HandlerRepeater.h"

class CProcessFinder;

namespace orn {

// Fetches the shared process finder once; a destroyed rotate handler
// makes the next construction fetch it again. Answers 1.
int EnsureProcessFinder();
CProcessFinder* RotateProcessFinder();
int ProcessFinderFetches();  // for tests

class CHandlerRotateBtns : public CHandlerRepeater {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  // Ends an Earth rotation.
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger* trigger) override;
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }
  int DestroyConfigWindow() override { return 0; }
  CWnd* GetConfigWindow() override { return nullptr; }
  virtual bool IsSettingsHidden();

  void RotateOnce(int direction);
  static bool EarthLinkOpen();

 private:
  CHandlerRotateBtns();
  ~CHandlerRotateBtns() override;
  void RotateEarth(bool left);
  void CloseEarthLink();
};

}  // namespace orn
