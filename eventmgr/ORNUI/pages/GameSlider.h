// CGameSliderCtl, the thumb of the resolution dial of the advanced gaming
// windows. Not a window: its dialog draws it into its own background, hit
// tests its track, feeds it mouse positions and reads its position back.
// The thumb moves in whole steps down a vertical track whose top is the
// highest value; the value shown is the maximum less the position.
#pragma once

#include <windows.h>

#include <memory>

#include "Picture.h"
#include "StdStr.h"

namespace ornui {

class CGameSliderCtl {
 public:
  // The thumb is "thumb_dial.png" of the images folder.
  CGameSliderCtl();
  virtual ~CGameSliderCtl();
  CGameSliderCtl(const CGameSliderCtl&) = delete;
  CGameSliderCtl& operator=(const CGameSliderCtl&) = delete;

  // Another thumb picture, by its full path.
  void SetThumbImage(const CStdStr<wchar_t>& path);
  void SetRange(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
  }
  void SetStepPixels(int pixels) { m_stepPixels = pixels; }
  void SetTrackRect(const RECT& track) { m_track = track; }
  const RECT& GetTrackRect() const { return m_track; }
  int SetPosition(int position) { return m_position = position; }
  // Limited from below only: a value above the maximum puts the thumb above
  // the track.
  int SetValue(int value);
  int GetPosition() const { return m_position; }
  int GetValue() const { return m_maximum - m_position; }
  int GetStepCount() const { return m_maximum - m_minimum + 1; }
  // The position under a client point: whole steps from the track's top,
  // at most the maximum; a point more than a step above the track gives a
  // negative position.
  int ValueFromPoint(POINT point) const;
  POINT GetThumbPoint() const;
  void Draw(HDC dc) const;
  // False releases the mouse; true with a window captures it for that window.
  void SetDragging(bool dragging, HWND window);
  bool IsDragging() const { return m_dragging; }

 private:
  std::unique_ptr<cPicture> m_thumb;
  BYTE m_spare = 0;
  bool m_dragging = false;
  int m_minimum = 0, m_maximum = 0, m_position = 0, m_stepPixels = 1;
  RECT m_track{};
};

}  // namespace ornui
