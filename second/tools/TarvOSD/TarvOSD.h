// TarvOSD.dll: short on-screen messages (a line of text, optionally a
// picture above it and a meter between them) in a click-through window that
// fades away after three seconds. Call from one thread that runs a message
// loop; every instance draws through the process's one display.
#pragma once

#include <windows.h>

#include "Afx.h"

#ifdef TARVOSD_BUILD
#define TARVOSD_API __declspec(dllexport)
#else
#define TARVOSD_API __declspec(dllimport)
#endif

// The older event manager's interface; the display keeps it and never calls it.
namespace velmarisii {
class IEventMgr;
}

class TARVOSD_API CTarvOSD {
 public:
  CTarvOSD();
  CTarvOSD& operator=(const CTarvOSD&);

  // White "Arial" at height 30, bottom centre, no picture, no meter.
  void Display(const wchar_t* text);
  // Text, sub-text (never drawn), picture file name, font face, height
  // (below 1: 30; never above 30), colour "RGB(r,g,b)", position (0 bottom,
  // 1 middle, 2 top centre, 3 middle left, 4 middle right, other: top
  // edge), event manager. Null texts count as empty.
  void DisplayMessage(const wchar_t* text, const wchar_t* subText, const wchar_t* picture, const wchar_t* face,
                      int height, const wchar_t* colour, int position, velmarisii::IEventMgr* eventManager);
  // A meter of `value` filled segments out of `maximum` (0 or less: none)
  // between the picture and the text, with the default meter pictures.
  void DisplayMessage(int value, int maximum, const wchar_t* text, const wchar_t* subText, const wchar_t* picture,
                      const wchar_t* face, int height, const wchar_t* colour, int position,
                      velmarisii::IEventMgr* eventManager);
  // The same with the meter's pictures named: empty meter, left segment,
  // middle segment, last segment of a full and of a not-full meter.
  void DisplayMessage(int value, int maximum, CString picture, const wchar_t* emptyMeter, const wchar_t* left,
                      const wchar_t* middle, const wchar_t* fullEnd, const wchar_t* notFullEnd, const wchar_t* text,
                      const wchar_t* subText, const wchar_t* face, int height, const wchar_t* colour, int position,
                      velmarisii::IEventMgr* eventManager);
};

TARVOSD_API int fnTarvOSD();
extern TARVOSD_API int nTarvOSD;
