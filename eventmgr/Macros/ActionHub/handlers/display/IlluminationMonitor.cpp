/*
 * Turns a keyboard's new backlight level into a meter message on the shared on-screen display. The
 * constructor defines the parameters that Go later reads; Go then asks the trigger's device
 * whether a message may appear, picks one of three pictures and hands it all to the display
 * object. Nothing is kept between calls, and the display object stays the library's.
 */
#include "IlluminationMonitor.h"

#include <cwchar>
#include <new>

#include "GlobalOsd.h"

namespace orn {

CHandlerIlluminationMonitor::CHandlerIlluminationMonitor() {
  for (const wchar_t* name : {L"Action", L"ActionString", L"ActionImageFile", L"ActionImageFileOff",
                              L"ActionImageFileOnZero", L"FontSize", L"FontName", L"FontColor", L"ShowOSD"})
    DefineParam(name, L"");
}

IMacro* CHandlerIlluminationMonitor::Create() {
  try {
    return new (std::nothrow) CHandlerIlluminationMonitor;
  } catch (...) {
    return nullptr;
  }
}

int CHandlerIlluminationMonitor::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"IlluminationMonitor\"  ";
  return 1;
}

int CHandlerIlluminationMonitor::Go(const wchar_t* argument, ITrigger* trigger) {
  CStdStr<wchar_t> action, image, imageOff, imageOnZero, show;
  GetParam(L"Action", action);
  GetParam(L"ActionImageFile", image);
  GetParam(L"ActionImageFileOff", imageOff);
  GetParam(L"ActionImageFileOnZero", imageOnZero);
  GetParam(L"ShowOSD", show);
  const int level = argument ? _wtoi(argument) : 0;
  // Whole steps of 25 count: a level of 60 gives 2 segments, and 24 gives 0, which selects the
  // on-zero picture below.
  int segments = level / 25;
  // Only another action or a null trigger gives 0; a message that is held back still gives 1.
  if (_wcsicmp(action.c_str(), L"Illumination") != 0 || !trigger) return 0;
  if (show == L"0") return 1;
  auto* keyboard = dynamic_cast<IKeyboardDevice*>(trigger->GetDevice());
  // The device's slot answers true while messages are allowed.
  if (!keyboard || !keyboard->HasNoOSD() || !keyboard->GetShowIlluminationOSD()) return 1;
  const CStdStr<wchar_t>* picture = &image;
  // A level above 100 is shown like a backlight that is off.
  if (keyboard->GetIlluminationSetting() == 0 || level > 100) {
    picture = &imageOff;
    segments = 0;
  } else if (segments == 0) {
    picture = &imageOnZero;
  }
  CTarvOSDModalEx* osd = GetGlobalOsd();
  if (!osd) return 1;
  SetOsdLayout(2);
  SetGlobalOsdModel(false);
  osd->SetFade(true, 125, 10);
  osd->DisplayMeterEx(segments, 5, picture->c_str(), L"illumination_bar_empty.png", L"illumination_bar_left.png",
                      L"illumination_bar_middle.png", L"illumination_bar_right.png",
                      L"illumination_bar_right_central.png", {}, {}, L"Arial", 30, L"255,255,255", 0, nullptr);
  return 1;
}

}  // namespace orn
