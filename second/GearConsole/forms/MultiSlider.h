// A horizontal slider with one to eleven thumbs on one track, drawn from
// pictures: track, ticks and labels once into a cached background, the
// thumbs and their values at every paint. CFlexSlider snaps the dragged
// thumb to whole values and pushes neighbours that come too close.
#pragma once

#include <memory>

#include "Afx.h"
#include "ImgHolder.h"
#include "Picture.h"

namespace gearconsole {

struct SliderThumb {
  RECT rect{};
  RECT previous{};
  POINT anchor{7, 12};  // the value's point within the picture
  UINT value = 0;
};

class CMultiSlider : public CButton {
  DECLARE_DYNAMIC(CMultiSlider)
 public:
  CMultiSlider();
  ~CMultiSlider() override;

  static constexpr UINT kMaxThumbs = 11;
  static constexpr UINT_PTR kNotifyId = 5591;

  // Loads the thumb pictures and puts `count` thumbs at the minimum; false,
  // nothing changed, above eleven. The window must exist (the track length
  // comes from its client width). No repaint.
  bool Initialize(UINT count, UINT minimumGap);
  // Refused (the range kept) when maximum is below minimum, or equal to it:
  // the positions divide by the range.
  void SetRange(UINT minimum, UINT maximum);
  void SetTickFrequency(UINT frequency);
  void SetTickInterval(UINT interval);
  void SetTickCount(UINT count) { m_tickCount = count; }
  void SetPushNeighbours(bool push) { m_push = push; }
  void SetThumbValue(UINT n, UINT value);
  UINT GetThumbValue(UINT n) const { return n < m_count ? m_thumbs[n].value : 0; }
  void SortThumbs();
  // The next paint draws the background (track, ticks, labels) again.
  void ResetBackground();

  UINT ThumbCount() const { return m_count; }
  const SliderThumb& Thumb(UINT n) const { return m_thumbs[n]; }
  POINT GetThumbAnchor(UINT n) const;
  UINT SnapValue(UINT value) const;
  POINT ValueToPoint(UINT value) const;
  UINT PointToValue(POINT point) const;
  int TrackLength() const { return m_trackSize.cx; }
  POINT TrackOrigin() const { return m_trackOrigin; }
  int PressedThumb() const { return m_pressed; }
  int HoverThumb() const { return m_hover; }
  bool HasBackground() const { return m_background != nullptr; }

  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* item) override;

  virtual void RedrawThumb(int n);
  virtual void Reserved2() = 0;
  virtual int HitTest(POINT point);
  virtual void DragThumb(POINT point);
  virtual void DrawThumb(HDC dc, int n, bool disabled);
  virtual void Draw(HDC dc);
  virtual void DrawCaption(HDC dc);
  virtual void DrawTrack(HDC dc);
  virtual void DrawThumbs(HDC dc);
  virtual void DrawTicks(HDC dc);
  virtual void Reserved11() {}

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

  void MoveThumbAnchorTo(SliderThumb& thumb, POINT point);
  POINT GetLowestAnchor(int n) const;
  POINT GetHighestAnchor(int n) const;
  cPicture* ThumbPicture(int n, bool disabled) const;
  void NotifyParent();
  void DrawThumbsAndValues(HDC dc);
  void DeletePictures();
  float PixelsPerValue() const { return static_cast<float>(m_trackSize.cx) / static_cast<float>(m_range); }

  SliderThumb m_thumbs[12];
  UINT m_count = 0;
  HBITMAP m_background = nullptr;
  bool m_drawingBackground = false;
  CImgHolder m_trackLeft, m_trackMid, m_trackRight;
  cPicture* m_normal = nullptr;
  cPicture* m_pressedPicture = nullptr;
  cPicture* m_over = nullptr;
  cPicture* m_disabled = nullptr;
  COLORREF m_backgroundColour = 0xFFFFFF, m_disabledText = 0x808080;
  bool m_dragging = false;
  int m_pressed = -1, m_hover = -1;
  POINT m_dragStart{}, m_dragAnchor{};
  UINT m_min = 0, m_range = 100;
  POINT m_trackOrigin{20, 30};
  SIZE m_trackSize{200, 0};
  int m_tickOffset = 40;
  UINT m_tickCount = 11;
  UINT m_minGap = 0;
  POINT m_captionAt{0, 0};
  std::wstring m_caption;
  bool m_showValues = true;
  HFONT m_thinFont, m_normalFont, m_boldFont;
  UINT m_tickFrequency = 0;
  int m_tickPixels = 0;
  bool m_push = false;

  DECLARE_MESSAGE_MAP()
};

class CFlexSlider : public CMultiSlider {
 public:
  CFlexSlider();
  ~CFlexSlider() override = default;

  void Reserved2() override {}
  int HitTest(POINT point) override;
  void DragThumb(POINT point) override;
  void DrawThumbs(HDC dc) override;
};

}  // namespace gearconsole
