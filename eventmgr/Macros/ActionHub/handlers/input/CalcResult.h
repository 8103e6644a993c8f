// The calculator's result: "CalculatorResult" puts it into the clipboard as
// text, "CalcResultOption" has only the panel that turns that on and off.
// The switch is the event manager's option "PutCalcResultInClipboard"
// ("1" on, "0" off, missing on).
#pragma once

#include "Handler.h"
#include "HiddenWnd.h"
#include "OrnXML.h"

namespace orn {

class CHandlerCalculatorResult : public CHandler {
 public:
  CHandlerCalculatorResult();
  ~CHandlerCalculatorResult() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // 1 when copied or when the display device's own setting is off; 0 when
  // switched off or the clipboard cannot be had.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  // The clipboard's owner: a hidden window of this handler on the thread
  // of its first press (null before it).
  HWND OwnerWindow() const { return m_owner.GetSafeHwnd(); }

 private:
  CStdStr<wchar_t> m_separator;
  CHiddenWnd m_owner;
};

class CHandlerCalcResultOption;

// Label 15100 and check box 15084; a click writes the option.
class CHandlerCalcResultOptionDialog : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15099, IDC_LABEL = 15100, IDC_PUT = 15084 };
  CHandlerCalcResultOptionDialog(CWnd* parent, CHandlerCalcResultOption* handler);

  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnClicked();
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerCalcResultOption* m_handler;
};

class CHandlerCalcResultOption
    : public HandlerWithConfigDlg<CHandlerCalcResultOptionDialog, CHandlerCalcResultOption> {
 public:
  ~CHandlerCalcResultOption() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t*, ITrigger*) override { return 1; }
  // 0 without doing anything while the panel's window exists.
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
};

}  // namespace orn
