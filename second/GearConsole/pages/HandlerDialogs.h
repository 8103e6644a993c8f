// The settings dialogs a button's task shows inside the button page: their
// base, bound to one button of the current profile (each parameter change is
// written into the profile at once), and the dialogs of the keystroke, the
// one-touch search, the macro, the two speeds and the file launcher.
#pragma once

#include <map>
#include <string>

#include "ComboBoxSuper.h"
#include "HotKeyEdit.h"
#include "ImageButtons.h"
#include "MultiSlider.h"
#include "ProfileVault.h"
#include "ProfileXml.h"
#include "SearchSettings.h"
#include "XmlForms.h"

namespace gearconsole {

class CPageBaseFormView;

class CHandlerDlgBase : public CXMLDialog {
  DECLARE_DYNAMIC(CHandlerDlgBase)
 public:
  // Reads the button's stored handler through the owner page (none without
  // one); the page then creates the window.
  CHandlerDlgBase(int buttonNumber, int templateId, CPageBaseFormView* owner);
  ~CHandlerDlgBase() override = default;

  bool GetParam(const std::wstring& name, std::wstring& value) const;
  // The caller's default stays when the parameter is missing.
  bool GetIntParam(const std::wstring& name, int& value) const;
  // Stores the whole handler again as the button's; the profile is marked
  // changed only when something differs.
  bool SetParam(const std::wstring& name, const std::wstring& value);
  bool SetIntParam(const std::wstring& name, int value);

  int ButtonNumber() const { return m_buttonNumber; }
  const datalib::CHandlerXml& Handler() const { return m_handler; }

  // Escape inside the dialog: the window goes.
  void OnCancel() override;
  // The object frees itself once its window is gone, after telling its page.
  void PostNcDestroy() override;

 protected:
  std::map<std::wstring, std::wstring> m_params;
  datalib::CHandlerXml m_handler;
  int m_buttonNumber;
  CPageBaseFormView* m_owner;
  std::wstring m_folder;  // the search dialog's
};

// "KeystrokeAssignment": the combination pressed into the box, stored as
// "DisplayName", "Modifier", "VirtualKey" and "LParam".
class CKeystrokeHandlerSettings : public CHandlerDlgBase, public orn::KeystrokeAssignmentPersistence {
  DECLARE_DYNAMIC(CKeystrokeHandlerSettings)
 public:
  CKeystrokeHandlerSettings(int buttonNumber, CPageBaseFormView* owner);
  ~CKeystrokeHandlerSettings() override;

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  // Messages for the box go to its capture first, so that Tab, Enter,
  // Escape and Alt combinations are keys of the combination.
  BOOL PreTranslateMessage(MSG* msg) override;

  CStdStr<wchar_t> GetDisplayName() override;
  BYTE GetVirtualKey() override;
  DWORD GetModifier() override;
  void SetDisplayName(const CStdStr<wchar_t>& text) override;
  void SetVirtualKey(BYTE key) override;
  void SetLParam(LONGLONG lParam) override;
  void SetModifier(DWORD code) override;

  orn::HotKeyEdit& Edit() { return m_edit; }

 private:
  static void OnCommit(void* self);
  orn::HotKeyEdit m_edit;
};

// "AdvKeenSearch": the engine among those the handler offers (internet ones
// first, then the desktop ones) and, for an internet engine, its location.
class COneTouchSearchDlg : public CHandlerDlgBase {
  DECLARE_DYNAMIC(COneTouchSearchDlg)
 public:
  COneTouchSearchDlg(int buttonNumber, CPageBaseFormView* owner);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnEngineChanged();
  void OnLocationChanged();

  orn::CComboBoxSuper& Engines() { return m_engines; }
  CComboBox& Locations() { return m_locations; }
  const CSearchSettings& Settings() const { return m_settings; }

 private:
  void Write();

  CSearchSettings m_settings;
  orn::CComboBoxSuper m_engines;
  CComboBox m_locations;
  int m_internetEnd = -1;
  std::wstring m_locale, m_toSelect;

  DECLARE_MESSAGE_MAP()
};

// "Macro": a macro of the user's macro file by its identifier, and whether
// it repeats while the button is held.
class CMacrosSettingsDlg : public CHandlerDlgBase {
  DECLARE_DYNAMIC(CMacrosSettingsDlg)
 public:
  CMacrosSettingsDlg(int buttonNumber, CPageBaseFormView* owner);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnMacroChanged();
  void OnRepeatChanged();
  void OnMacroManager();
  void ShowRepeatFor(size_t index);

  CComboBox& Macros() { return m_macros; }
  CComboBox& Repeat() { return m_repeat; }
  const std::wstring& EmptyText() const { return m_emptyText; }

 private:
  CComboBox m_macros, m_repeat;
  CSquareButton m_manager;
  MacroList m_list;
  std::wstring m_emptyText;

  DECLARE_MESSAGE_MAP()
};

// A settings slider's dialog: one thumb, 1 to 10 with ten ticks.
class CSpeedHandlerSettings : public CHandlerDlgBase {
  DECLARE_DYNAMIC(CSpeedHandlerSettings)
 public:
  CSpeedHandlerSettings(int buttonNumber, int templateId, int sliderId, CPageBaseFormView* owner);

  void DoDataExchange(CDataExchange* dx) override;
  CFlexSlider& Slider() { return m_slider; }

 protected:
  void SetUpSlider(int value);
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // The thumb moved to this value.
  virtual void OnSpeed(int value) = 0;

  CFlexSlider m_slider;
  int m_sliderId;
};

// "CruiseUp" and "CruiseDown": "ElapsedTime", 10 the fastest.
class CCruiseHandlerSettings : public CSpeedHandlerSettings {
  DECLARE_DYNAMIC(CCruiseHandlerSettings)
 public:
  CCruiseHandlerSettings(int buttonNumber, CPageBaseFormView* owner);
  BOOL OnInitDialog() override;

 protected:
  void OnSpeed(int value) override;

 private:
  int m_lastWritten = 0;
};

// "UniversalScroll": "Speed".
class CUniversalScrollHandlerSettings : public CSpeedHandlerSettings {
  DECLARE_DYNAMIC(CUniversalScrollHandlerSettings)
 public:
  CUniversalScrollHandlerSettings(int buttonNumber, CPageBaseFormView* owner);
  BOOL OnInitDialog() override;

 protected:
  void OnSpeed(int value) override;
};

// "FileLauncher": the program to start ("FileName") and its name ("Name").
class CFileLauncherHandlerSettings : public CHandlerDlgBase {
  DECLARE_DYNAMIC(CFileLauncherHandlerSettings)
 public:
  CFileLauncherHandlerSettings(int buttonNumber, CPageBaseFormView* owner);

  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnNameChanged();
  void OnFileChanged();
  void OnBrowse();

 private:
  // The edit's text written as the parameter when it differs from it.
  void WriteShown(const wchar_t* name, int control);

  CSquareButton m_browse;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
