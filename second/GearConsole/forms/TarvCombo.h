// A combo box whose edit field and drop-down list show white text on black.
#pragma once

#include <string>

#include "Afx.h"
#include "AfxFrame.h"

namespace gearconsole {

class CTarvCombo : public CComboBox {
  DECLARE_DYNAMIC(CTarvCombo)
 public:
  // 0 and 0 give black behind white text; other values are the colours
  // themselves.
  CTarvCombo(COLORREF background = 0, COLORREF text = 0);
  ~CTarvCombo() override;

  // Removes the exact entry: true when there was none or it was the
  // selected one (entry 0 is then selected), false for another entry.
  bool RemoveString(const std::wstring& text);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  COLORREF BackgroundColor() const { return m_background; }
  COLORREF TextColor() const { return m_text; }

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

 private:
  CBrush m_brush;
  COLORREF m_background, m_text;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
