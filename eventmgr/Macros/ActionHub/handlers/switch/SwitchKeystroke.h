// The switch keystroke handlers: each position presses a key combination
// of the user's own while held (five-switch: 9 combination 1, 11
// combination 3, 12 and 13 combination 2; two-switch: 9 and 10 combinations
// 1 and 2), through the library's "KeystrokeAssignment" handler. The
// combinations are the parameters "VirtualKey_N", "Modifier_N",
// "DisplayName_N" and "LParam_N"; the panel's capture edits write them the
// moment a combination is complete.
#pragma once

#include "HandlerRepeater.h"
#include "HotKeyEdit.h"
#include "KeystrokeModel.h"
#include "OrnXML.h"
#include "SwitchModel.h"

namespace orn {

class CSwitchKeystrokeHandler;

// One capture edit per combination, in template order.
class CSwitchKeystrokeDlg : public ornxml::CXMLDialog {
 public:
  static constexpr int kEdits[3] = {17084, 17086, 17088};
  static constexpr int kTaskDescription = 17082;

  CSwitchKeystrokeDlg(CSwitchKeystrokeHandler* handler, UINT templateId, int edits, bool keystrokeTitle);
  ~CSwitchKeystrokeDlg() override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  HotKeyEdit& Edit(int index) { return m_edits[index]; }
  UINT TemplateId() const { return m_template; }

 protected:
  afx_msg void OnDestroy();
  afx_msg void OnTaskDescription();
  LRESULT OnCloseMessage(WPARAM, LPARAM) { return 0; }
  DECLARE_MESSAGE_MAP()

 private:
  struct Listener {
    CSwitchKeystrokeDlg* dialog;
    int number;  // 1-based
  };
  static void OnCommit(void* listener);
  void StopListening();

  CSwitchKeystrokeHandler* m_handler;
  const UINT m_template;
  const int m_count;
  const bool m_keystrokeTitle;
  HotKeyEdit m_edits[3];
  Listener m_listeners[3];
  bool m_listening = false;
};

class CSwitchKeystrokeHandler : public CHandlerRepeater, public KeystrokeAssignmentPersistence {
 public:
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger*) override { StopTimer(); }
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_panel; }
  void Release() override { delete this; }

  // The assignment the persistence operations work on (set by the panel).
  void SetAssignment(int number) { m_assignment = number; }
  CStdStr<wchar_t> GetDisplayName() override;
  BYTE GetVirtualKey() override;
  DWORD GetModifier() override;
  void SetDisplayName(const CStdStr<wchar_t>& text) override;
  void SetVirtualKey(BYTE key) override;
  void SetLParam(LONGLONG lParam) override;
  void SetModifier(DWORD code) override;

 protected:
  // count assignments; positions[i] the assignment of position 9 + i (0:
  // none); the class's running position and driven handler.
  CSwitchKeystrokeHandler(int count, const int (&assignments)[5], int& active, IHandler*& driven, UINT templateId,
                          bool keystrokeTitle);
  ~CSwitchKeystrokeHandler() override;

 private:
  int AssignmentOf(int position) const;
  CStdStr<wchar_t> Name(const wchar_t* base) const;
  bool InRange() const { return m_assignment >= 1 && m_assignment <= m_count; }

  const int m_count;
  int m_positions[5];
  int& m_active;
  IHandler*& m_driven;
  int m_assignment = 1;
  CSwitchKeystrokeDlg m_panel;
};

// "FiveSwitchKeystroke": panel 17090 with the help button.
class CHandlerFiveSwitchKeystroke : public CSwitchKeystrokeHandler {
 public:
  using State = SwitchClassState<CHandlerFiveSwitchKeystroke>;
  static IMacro* Create();
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"FiveSwitchKeystroke"); }

 private:
  CHandlerFiveSwitchKeystroke();
  ~CHandlerFiveSwitchKeystroke() override { State::ReleaseDriven(); }
};

// "TwoSwitchKeystroke": panel 17092, titled "IDS_SPECIFY_KEYSTROKE".
class CHandlerTwoSwitchKeystroke : public CSwitchKeystrokeHandler {
 public:
  using State = SwitchClassState<CHandlerTwoSwitchKeystroke>;
  static IMacro* Create();
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"TwoSwitchKeystroke"); }

 private:
  CHandlerTwoSwitchKeystroke();
  ~CHandlerTwoSwitchKeystroke() override { State::ReleaseDriven(); }
};

}  // namespace orn
