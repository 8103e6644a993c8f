// The short five-switch handlers (positions 9, 11 and 12/13; 10 does
// nothing): cruise up, cruise down and automatic scroll; Page Up, Page Down
// (both repeated every 300 ms while held) and universal scroll; browser
// forward, back and the configured search; volume up, down and mute.
#pragma once

#include "HandlerHelpLauncher.h"
#include "HandlerRepeater.h"
#include "HandlerSearch.h"
#include "SwitchModel.h"

namespace orn {

// Running positions: 1 for 9, 2 for 11, 3 for 12 and 13.
int FiveSwitchActiveValue(int position);

// "FiveSwitchAutoScroll": busy rule A over "cruise" and "AutoScroll".
class cHandlerFiveSwitchAutoscroll : public CHandlerHelpLauncher {
 public:
  using State = SwitchClassState<cHandlerFiveSwitchAutoscroll, 2>;
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"FiveSwitchAutoScroll"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

 private:
  cHandlerFiveSwitchAutoscroll() = default;
  ~cHandlerFiveSwitchAutoscroll() override { State::ReleaseDriven(); }
};

// "FiveSwitchUniversalScroll": busy rule B with its repeating flag; the
// Page keys repeat every 300 ms whatever the repeat parameters say.
class cHandlerFiveSwitchUniversalScroll : public CHandlerHelpLauncher, public CHandlerRepeater {
 public:
  using State = SwitchClassState<cHandlerFiveSwitchUniversalScroll>;
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"FiveSwitchUniversalScroll"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger*) override { StopTimer(); }
  int CreateConfigWindow(CWnd* parent, int x, int y) override {
    return CHandlerHelpLauncher::CreateConfigWindow(parent, x, y);
  }
  int DestroyConfigWindow() override { return CHandlerHelpLauncher::DestroyConfigWindow(); }
  CWnd* GetConfigWindow() override { return CHandlerHelpLauncher::GetConfigWindow(); }

 private:
  cHandlerFiveSwitchUniversalScroll() = default;
  ~cHandlerFiveSwitchUniversalScroll() override { State::ReleaseDriven(); }
  bool m_repeating = false;
};

class cHandlerFiveSwitchSearch;

// Panel 17080: "Configure" opens the search settings, "Task Description"
// the handler's help.
class CHandlerFiveSwitchSearchDlg : public CHandlerSearchDlg {
 public:
  enum { IDD = 17080, IDC_TASK_DESCRIPTION = 17082 };
  explicit CHandlerFiveSwitchSearchDlg(cHandlerFiveSwitchSearch* handler);

 protected:
  afx_msg void OnTaskDescription();
  DECLARE_MESSAGE_MAP()

 private:
  cHandlerFiveSwitchSearch* m_owner;
};

// "FiveSwitchSearch": busy rule B without a repeating flag.
class cHandlerFiveSwitchSearch : public CHandlerRepeater, public CHandlerSearch {
 public:
  using State = SwitchClassState<cHandlerFiveSwitchSearch>;
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"FiveSwitchSearch"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger*) override {
    StopTimer();
    ForwardToTimerWnd();
  }
  int OnParamsLoaded() override { return LoadParams(); }
  int OnParamsSaving() override { return SaveParams(); }
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_searchPanel; }

 private:
  cHandlerFiveSwitchSearch();
  ~cHandlerFiveSwitchSearch() override;
  CHandlerFiveSwitchSearchDlg m_searchPanel;
};

// "FiveSwitchVolume": busy rule A over "VolumeMonitor", which repeats by
// itself (50 ms after a first 500 ms) and shows the position's text and
// picture.
class cHandlerFiveSwitchVolume : public CHandlerHelpLauncher {
 public:
  using State = SwitchClassState<cHandlerFiveSwitchVolume>;
  static IMacro* Create();
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"FiveSwitchVolume"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

 private:
  cHandlerFiveSwitchVolume() = default;
  ~cHandlerFiveSwitchVolume() override { State::ReleaseDriven(); }
};

// The volume handler of a volume switch, made on first need: the host
// through its repeater, repeating every 50 ms after a first 500 ms.
IHandler* EnsureSwitchVolumeHandler(IHandler*& slot, IEventMgr* host);

}  // namespace orn
