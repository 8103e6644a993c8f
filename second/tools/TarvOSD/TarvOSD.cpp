#include "TarvOSD.h"

#include "OsdWindow.h"

namespace {

std::wstring Text(const wchar_t* s) { return s ? s : L""; }

tarvosd::MessageText Message(const wchar_t* text, const wchar_t* subText, const wchar_t* picture, const wchar_t* face,
                             int height, const wchar_t* colour, int position, velmarisii::IEventMgr* eventManager) {
  tarvosd::MessageText m;
  m.text = Text(text);
  m.subText = Text(subText);
  m.picture = Text(picture);
  m.face = Text(face);
  m.height = height;
  m.colour = Text(colour);
  m.position = position;
  m.eventManager = eventManager;
  return m;
}

}  // namespace

int nTarvOSD = 0;

int fnTarvOSD() { return 42; }

CTarvOSD::CTarvOSD() = default;

CTarvOSD& CTarvOSD::operator=(const CTarvOSD&) { return *this; }

void CTarvOSD::Display(const wchar_t* text) {
  DisplayMessage(text, L"", L"", L"Arial", 30, L"255,255,255", 0, nullptr);
}

void CTarvOSD::DisplayMessage(const wchar_t* text, const wchar_t* subText, const wchar_t* picture, const wchar_t* face,
                              int height, const wchar_t* colour, int position, velmarisii::IEventMgr* eventManager) {
  if (tarvosd::CTarvOSDModalEx* display = tarvosd::GetDisplay())
    display->ShowText(Message(text, subText, picture, face, height, colour, position, eventManager));
}

void CTarvOSD::DisplayMessage(int value, int maximum, const wchar_t* text, const wchar_t* subText,
                              const wchar_t* picture, const wchar_t* face, int height, const wchar_t* colour,
                              int position, velmarisii::IEventMgr* eventManager) {
  if (tarvosd::CTarvOSDModalEx* display = tarvosd::GetDisplay())
    display->ShowMeter(value, maximum, Message(text, subText, picture, face, height, colour, position, eventManager));
}

void CTarvOSD::DisplayMessage(int value, int maximum, CString picture, const wchar_t* emptyMeter, const wchar_t* left,
                              const wchar_t* middle, const wchar_t* fullEnd, const wchar_t* notFullEnd,
                              const wchar_t* text, const wchar_t* subText, const wchar_t* face, int height,
                              const wchar_t* colour, int position, velmarisii::IEventMgr* eventManager) {
  tarvosd::MeterPictures pictures;
  pictures.empty = Text(emptyMeter);
  pictures.left = Text(left);
  pictures.middle = Text(middle);
  pictures.fullEnd = Text(fullEnd);
  pictures.notFullEnd = Text(notFullEnd);
  if (tarvosd::CTarvOSDModalEx* display = tarvosd::GetDisplay())
    display->ShowCustomMeter(value, maximum, pictures,
                             Message(text, subText, picture, face, height, colour, position, eventManager));
}
