/*
 * Converts between values, thumb positions and mouse points along a vertical track; range, step
 * and track must be set before drawing or hit testing.
 */
#include "GameSlider.h"

#include <cstdlib>

#include "Dib.h"

namespace ornui {

CGameSliderCtl::CGameSliderCtl()
    : m_thumb(std::make_unique<cPicture>(CStdStr<wchar_t>(TDib::GetImagesDir()) + L"thumb_dial.png")) {}

CGameSliderCtl::~CGameSliderCtl() = default;

void CGameSliderCtl::SetThumbImage(const CStdStr<wchar_t>& path) { m_thumb = std::make_unique<cPicture>(path); }

int CGameSliderCtl::SetValue(int value) {
  if (value < m_minimum) value = m_minimum;
  return m_position = m_maximum - value;
}

int CGameSliderCtl::ValueFromPoint(POINT point) const {
  // Avoids a division by zero. With steps of 10 and the track's top at 50, y = 85 gives 35 / 10,
  // so position 3.
  if (m_stepPixels == 0) return 0;
  const int position = static_cast<int>(std::ldiv(point.y - m_track.top, m_stepPixels).quot);
  return position > m_maximum ? m_maximum : position;
}

POINT CGameSliderCtl::GetThumbPoint() const {
  if (GetStepCount() == 0) return {0, 0};
  return {m_track.left, m_track.top + m_stepPixels * m_position};
}

void CGameSliderCtl::Draw(HDC dc) const {
  if (!m_thumb) return;
  const POINT at = GetThumbPoint();
  m_thumb->render(dc, at.x, at.y, m_thumb->GetWidth(), m_thumb->GetHeight());
}

void CGameSliderCtl::SetDragging(bool dragging, HWND window) {
  m_dragging = dragging;
  // Releases the calling thread's capture; the window argument is not used.
  if (!dragging)
    ::ReleaseCapture();
  else if (window)
    ::SetCapture(window);
}

}  // namespace ornui
