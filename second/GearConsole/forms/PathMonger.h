// The breadcrumb bar of the navigation bar and the one text form of a
// location (root, device, profile, page) that the frame, the history and
// the bar exchange: "<1007> root, <1000>, device, <2000>, profile, <3000>,
// page", every level an arrow segment followed by its name.
#pragma once

#include <string>
#include <vector>

#include "Afx.h"
#include "CommonHelpers.h"
#include "ImgHolder.h"

namespace gearconsole {

inline constexpr int kHomeCommand = 1007;
inline constexpr int kDeviceLevel = 1000, kProfileLevel = 2000, kPageLevel = 3000;

struct PathSegment {
  enum Kind { kOverflow = 0, kText = 1, kArrow = 2 };
  int kind = kText;
  std::wstring text;
  RECT rect{};
  int imageOffsetX = 0;
  int imageOffsetY = 0;
  int id = 0;
  bool visible = false;
  unsigned hoverLevel = 0;
  unsigned pressLevel = 0;
};

// The segment frame of the highlight steps: pressed steps win over hover
// steps.
void DrawPathSegmentFrame(HDC dc, const RECT& rect, unsigned pressLevel, unsigned hoverLevel);

class CPathMonger : public CButton {
  DECLARE_DYNAMIC(CPathMonger)
 public:
  CPathMonger();
  ~CPathMonger() override;

  // Replaces the segments with those of the path (segment 0 is always the
  // overflow segment), lays them out and repaints.
  void SetPath(const std::wstring& path);
  // The path of up to four names; the deepest non-empty level decides the
  // form, so an empty level before a filled one stays as an empty name.
  static std::wstring FormatPath(const std::wstring& root, const std::wstring& level1 = {},
                                 const std::wstring& level2 = {}, const std::wstring& level3 = {});
  // The trimmed texts of the path's text segments; a blank name between two
  // commas gives an empty entry.
  static void ParsePath(const std::wstring& path, std::vector<std::wstring>& names);
  // A number in angle brackets (from position 1 on, at least three places
  // wide) and the text after the later bracket.
  static void ParseSegment(const std::wstring& segment, std::wstring& text, int& id);
  // Closes the device menu (the first arrow's) when it is open.
  void CloseOpenMenu();

  // Places the segments in the client area; the leading ones give way to
  // the overflow segment when the row does not fit.
  void RecalcLayout();
  // The arrow and the text that act together for a segment (-1 for none).
  void GetSegmentPair(int index, int& arrow, int& text) const;
  // The visible segment at the point, or -1.
  int HitTest(POINT point) const;
  // Drops down the menu of the pair's arrow, filled by the main window.
  void OpenMenu(int index);

  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* item) override;

  const std::vector<PathSegment>& Segments() const { return m_segments; }
  int OpenMenuIndex() const { return m_openMenuIndex; }
  bool OverflowShown() const { return m_overflowShown; }
  unsigned FirstVisible() const { return m_firstVisible; }
  unsigned LastVisible() const { return m_lastVisible; }

  static constexpr unsigned kHoverMax = 4, kPressMax = 2;
  static constexpr UINT_PTR kHoverTimerBase = 1000, kPressTimerBase = 2000;
  static constexpr UINT kTimerPeriod = 80;
  static constexpr COLORREF kTextColor = 0x000000, kBackgroundColor = 0xFAFAFA;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);

  std::vector<PathSegment> m_segments;
  int m_openMenuIndex = -1;
  unsigned m_firstVisible = 0, m_lastVisible = 0;
  bool m_buttonDown = false;
  bool m_overflowShown = false;

 private:
  // Splits at commas as SetPath does.
  static std::vector<std::wstring> Split(const std::wstring& path);
  void Paint(HDC dc);
  void DrawSegment(HDC dc, int index);
  void InvalidateSegment(int index, bool erase);
  // The pair of the segment under the cursor.
  void PairUnderCursor(int& arrow, int& text) const;
  void StepTimer(UINT_PTR id);
  static void SendEscape();

  CDwmHelper m_dwm;
  HFONT m_font = nullptr;
  CImgHolder2 m_closedArrow, m_openArrow, m_overflowImage;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
