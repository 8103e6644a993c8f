// "Keenkey": the programmable key. A tap opens what the key holds (a web
// page, a folder, a program or the media player); holding it for
// "LongPressTime" stores the item in front (the browser's page, the Explorer
// window's folder or the program), has the host save the user settings and
// tells the display keyboards the key's new name.
#pragma once

#include "HandlerLongPress.h"

namespace orn {

class CHandlerKeenkey : public CHandlerLongPress, public IHandlerKeenkey {
 public:
  // Target types of "ActionDetails".
  enum { kWebPage = 0, kFolder = 1, kProgram = 2, kMediaPlayer = 3 };

  CHandlerKeenkey();
  ~CHandlerKeenkey() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool Init() override { return true; }
  // The stored item's name, read afresh from "ActionDetails".
  bool GetActionDetails(CStdStr<wchar_t>& out) override;
  // False while another key's action runs (a message box of it, say).
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  bool HandleEvent(const wchar_t* argument, ITrigger* trigger) override;
  CStdStr<wchar_t> GetActionDetailsText() override;
  void SetActionDetailsText(const CStdStr<wchar_t>& text) override;

  // True without a host, for a text holding "?" and for one the host's
  // display code page writes without "?".
  bool FitsDisplayCodePage(const CStdStr<wchar_t>& text);
  // Writes "ActionDetails" from the fields, saves and notifies; nothing
  // without a target path.
  void StoreActionDetails();
  // "ActionDetails" read over the fields (what it does not set stays).
  void ReadActionDetails();

  int TargetType() const { return m_type; }
  const CStdStr<wchar_t>& TargetPath() const { return m_path; }
  const CStdStr<wchar_t>& TargetName() const { return m_name; }
  const CStdStr<wchar_t>& WebCommand() const { return m_webCommand; }

 private:
  void Preset();
  bool OpenMediaPlayer();

  CStdStr<wchar_t> m_name;
  CStdStr<wchar_t> m_path;
  int m_type = kWebPage;
  CStdStr<wchar_t> m_webCommand = L"GOHOME";
  ITrigger* m_caller = nullptr;
  // The media plug-in's handler, made at the first media press and kept to
  // the key's end.
  IHandler* m_media = nullptr;
};

}  // namespace orn
