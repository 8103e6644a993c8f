// "OnScreenDisplay": one on-screen message from the handler's parameters
// (or the lines the event manager adds) through the library's display
// window. Other handlers embed it with "OSDText" and "ImageFile" set.
#pragma once

#include <vector>

#include "Handler.h"
#include "HandlerScreenDisplay.h"
#include "TestDialog.h"

namespace orn {

class CHandlerOnScreenDisplay : public CHandler, public IHandlerScreenDisplay {
 public:
  CHandlerOnScreenDisplay();
  ~CHandlerOnScreenDisplay() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool Init() override { return true; }
  bool CopyFrom(IHandler*) override { return true; }
  // False only for a device that allows no on-screen messages.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t*, ITrigger*, int) override { return 1; }
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return m_panel; }

  void AddLine(const CStdStr<wchar_t>& text, int kind) override;
  void SetText(const CStdStr<wchar_t>& text, const CStdStr<wchar_t>& linkText) override;
  void SetImageFile(const CStdStr<wchar_t>& name) override;
  void SetAutoOffMS(int& milliseconds) override;
  int ShowWithHost(const wchar_t* argument, IEventMgr* host) override;
  int Show(const wchar_t* argument, ITrigger* trigger) override { return Go(argument, trigger); }
  void SetFontName(const CStdStr<wchar_t>& name) override;
  void SetFontSize(int& size) override;
  void SetFontColor(const CStdStr<wchar_t>& colour) override;
  void SetFadeOutEnable(const CStdStr<wchar_t>& value) override;
  void SetOsdModel(int value) override;

 private:
  std::vector<std::wstring> m_lines;
  std::vector<int> m_kinds;
  CTestDialog* m_panel = nullptr;
};

}  // namespace orn
