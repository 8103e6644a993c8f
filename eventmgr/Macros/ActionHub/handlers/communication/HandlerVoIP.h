// "VoIP": one internet-telephony function per button. Most go through the
// event manager's client of the communication manager; mute and volume act
// on the "Callwell" headset through an embedded volume monitor and show on
// the status strip. "Launch" starts a program of "externalapps.xml",
// "Launch2" an application the communication manager knows; "Preset" calls
// a stored contact on a tap and stores the present conversation's contact
// on a hold.
#pragma once

#include <vector>

#include "ExternalApps.h"
#include "HandlerLongPress.h"
#include "OrnXML.h"
#include "QCMWrapper.h"
#include "VolumeMonitor.h"

namespace orn {

class CHandlerVoIP;

// "Launch": the programs of "externalapps.xml" allowed by "SupportedApps"
// and installed (template 17049, drop-down list 17050). The working state
// lives without a window too.
class CHandlerVOIPDlg : public ornxml::CXMLDialog, public ExternalAppsList {
 public:
  enum { IDD = 17049, IDC_PROGRAMS = 17050 };
  explicit CHandlerVOIPDlg(CHandlerVoIP* handler);
  BOOL OnInitDialog() override;

  // Reads the file the first time, rebuilds the available entries and
  // chooses one.
  void BuildVoipProgramList();
  // The chosen program (or "aim: " for "AOL") through a file launcher; the
  // help page when nothing chosen resolves (1).
  int LaunchVoipProgram();

  CHandlerVoIP* m_handler;

 protected:
  afx_msg void OnSelChange();
  LRESULT OnCloseMessage(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

// "Launch2": the communication manager's applications allowed by
// "SupportedApps" (the same template).
class CHandlerVOIPDlg2 : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17049, IDC_PROGRAMS = 17050 };
  explicit CHandlerVOIPDlg2(CHandlerVoIP* handler);
  BOOL OnInitDialog() override;

  // Fills the offered names and sets the handler's application name; false
  // when none is offered (or there is no client).
  bool BuildVoipApplicationList();
  // Asks the client to open the handler's application: 1, or 0 without a
  // client or an offered name.
  int OpenVoipApplication();

  CHandlerVoIP* m_handler;
  std::vector<CStdStr<wchar_t>> m_offered;

 protected:
  afx_msg void OnSelChange();
  DECLARE_MESSAGE_MAP()
};

// "CallNumber": the number to call (template 17070, edit 17074).
class CHandlerVOIPDialNoDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17070, IDC_NUMBER = 17074 };
  explicit CHandlerVOIPDialNoDlg(CHandlerVoIP* handler);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnNumberChange();
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerVoIP* m_handler;
};

// "Preset": what a tap does, call the contact or dial the number
// (template 17072: description 15060, list 15080, number edit 17076).
class CHandlerVOIPContactDlg : public ornxml::CXMLDialog {
 public:
  enum { IDD = 17072, IDC_DESCRIPTION = 15060, IDC_CHOICE = 15080, IDC_NUMBER = 17076 };
  explicit CHandlerVOIPContactDlg(CHandlerVoIP* handler);
  BOOL OnInitDialog() override;

 protected:
  afx_msg void OnChoiceChange();
  afx_msg void OnNumberChange();
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerVoIP* m_handler;
};

class CHandlerVoIP : public CHandlerLongPress {
 public:
  // Action codes of "VOIPAction".
  enum Action {
    kLaunch, kCall, kHangup, kMute, kVolumeUp, kVolumeDown, kCallNumber, kDial, kChat, kPreset, kLaunch2,
    kNoAction, kExtHeadset
  };
  static constexpr wchar_t kHeadsetName[] = L"Callwell";

  CHandlerVoIP();
  ~CHandlerVoIP() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  // The application-list panel, whichever panel is shown.
  CWnd* GetConfigWindow() override { return &m_applications; }
  int OnParamsLoaded() override;
  int OnParamsSaving() override;

  static int ActionCode(const CStdStr<wchar_t>& text);
  int Code() const { return m_code; }
  CDialog* ShownPanel() const { return m_shown; }
  CHandlerVOIPDlg& Programs() { return m_programs; }
  CHandlerVOIPDlg2& Applications() { return m_applications; }

  // The working copies of the parameters; the panels change them.
  CStdStr<wchar_t> m_action, m_contact, m_application, m_number;
  bool m_numberFlag = false;

 private:
  void Mute(ITrigger* trigger);
  void StepVolume(ITrigger* trigger, bool up);
  // Entry 54 of the active application, then the headset flag's entry 43.
  void SendMuteState(IVelmarisQCMWrapper& client, bool headset);

  int m_code = kNoAction;
  CHandlerVOIPDlg2 m_applications;
  CHandlerVOIPDlg m_programs;
  CHandlerVOIPDialNoDlg m_numberPanel;
  CHandlerVOIPContactDlg m_presetPanel;
  CDialog* m_shown = nullptr;
  UINT m_shownTemplate = 0;
  CHandlerVolumeMonitor m_volume;
};

// The client's current application name (its first member) becomes the
// text; the old one is freed.
void SetCurrentApplication(IVelmarisQCMWrapper& client, const CStdStr<wchar_t>& name);

}  // namespace orn
