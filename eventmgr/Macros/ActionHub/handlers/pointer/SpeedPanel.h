// The settings panel of the scroll handlers that have one speed: a slider
// that writes "Speed" at each move (the end of a drag is not a move) and a
// second slider that stays hidden with its labels.
#pragma once

#include <windows.h>

#include "OrnXML.h"
#include "XMLSaved.h"

namespace orn {

class CSpeedSliderPanel : public ornxml::CXMLDialog {
 public:
  struct Layout {
    UINT templateId;
    int speedSlider;
    int secondSlider;
    int minimum, maximum, tickFrequency;
    const wchar_t* title;  // the "IDS_" text
    int hidden[3];         // besides the second slider
  };
  CSpeedSliderPanel(IXMLSaved* owner, const Layout& layout);

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

 protected:
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);

  IXMLSaved* m_owner;
  const Layout& m_layout;
  int m_speed = -1;
  HWND m_speedSlider = nullptr;
  HWND m_secondSlider = nullptr;

  DECLARE_MESSAGE_MAP()
};

}  // namespace orn
