// "KeystrokeAssignment": the button acts as one key combination, pressed
// with the button and released with it. A modifier the user already holds
// is neither pressed again nor released, so the user's own keys stay as
// they are. A repeat (a second Go while active) presses the key again and
// keeps the modifiers as the first press put them down.
#pragma once

#include <windows.h>

#include "Handler.h"
#include "HotKeyEdit.h"
#include "KeystrokeModel.h"
#include "OrnXML.h"

namespace orn {

class HandlerKeystrokeAssignment;

// The panel: the key-capture edit 15037 between labels 15058 and 15060.
// A combination typed there is written to the handler at once; there is no
// OK step.
class HandlerKeystrokeAssignmentDialog : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15000 };
  static constexpr int kEdit = 15037;

  HandlerKeystrokeAssignmentDialog(CWnd* parent, HandlerKeystrokeAssignment* handler);
  ~HandlerKeystrokeAssignmentDialog() override;

  BOOL OnInitDialog() override;
  // The edit's keys, Tab, Enter and Esc too, go to the capture.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  afx_msg void OnDestroy();
  LRESULT OnCloseMessage(WPARAM, LPARAM) { return 0; }
  DECLARE_MESSAGE_MAP()

 private:
  static void OnCombination(void* self);
  void StopListening();

  HandlerKeystrokeAssignment* m_handler;
  HotKeyEdit m_edit;
  bool m_listening = false;
};

class HandlerKeystrokeAssignment
    : public HandlerWithConfigDlg<HandlerKeystrokeAssignmentDialog, HandlerKeystrokeAssignment>,
      public KeystrokeAssignmentPersistence {
 public:
  HandlerKeystrokeAssignment();
  ~HandlerKeystrokeAssignment() override;
  static IMacro* Create();

  void Release() override { ReleaseAndDelete(); }
  // An active handler lets its keys go before it goes.
  void ReleaseAndDelete();

  int GetClassString(CStdStr<wchar_t>& out) override;
  bool Init() override { return false; }
  bool GetActionDetails(CStdStr<wchar_t>&) override { return false; }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;

  // The main key of "VirtualKey" in the given event: nothing for key 0; a
  // navigation key and its keypad twin follow the present Num Lock state
  // unless bit 24 of "LParam" (extended) is set, which is sent along.
  void SendKey(INPUT input);

  CStdStr<wchar_t> GetDisplayName() override;
  BYTE GetVirtualKey() override;
  DWORD GetModifier() override;
  void SetDisplayName(const CStdStr<wchar_t>& text) override;
  void SetVirtualKey(BYTE key) override;
  void SetLParam(LONGLONG lParam) override;
  void SetModifier(DWORD code) override;

  bool IsActive() const { return m_active; }

 private:
  int IntParam(const wchar_t* name);

  bool m_active = false;
  bool m_pressedCtrl = false;
  bool m_pressedShift = false;
  bool m_pressedAlt = false;
  bool m_pressedRightAlt = false;
};

}  // namespace orn
