/*
 * Paints one band in a single call: an optional fill, then white text in a bold font built from
 * the stock GUI font and destroyed again.
 */
#include "BandText.h"

namespace taskhop {

void DrawBandText(HDC dc, const RECT& band, const wchar_t* text, int fontHeight, bool fill, bool opaque) {
  if (fill) FillRect(dc, &band, GetSysColorBrush(COLOR_GRAYTEXT));
  LOGFONTW font{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  font.lfWeight = 700;
  font.lfHeight = fontHeight;
  HFONT bold = CreateFontIndirectW(&font);
  HGDIOBJ old = SelectObject(dc, bold);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
  RECT rect = band;
  DrawTextW(dc, text, -1, &rect, DT_END_ELLIPSIS | DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  // A font still selected into a DC must not be deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(bold);
}

}  // namespace taskhop
