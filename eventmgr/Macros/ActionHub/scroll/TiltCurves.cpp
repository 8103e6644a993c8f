#include "TiltCurves.h"

#include <cwchar>
#include <cwctype>

#include "FileName.h"
#include "OrnXML.h"

namespace orn {

namespace {

const short kDirectCurve[kTiltCurveLength] = {
    1,   5,   5,   10,  10,  15,  20,  20,  25,  25,  30,  35,  35,  40,  45,  50,  50,  55,  55,  60,  65,  65,
    70,  75,  75,  80,  85,  90,  90,  95,  95,  100, 100, 105, 110, 115, 115, 120, 125, 125, 130, 135, 135, 140,
    140, 145, 150, 150, 155, 160, 165, 165, 170, 175, 175, 180, 185, 195, 200, 210, 220, 225, 230, 235, 245, 250,
    260, 270, 275, 285, 285, 295, 300, 310, 320, 325, 335, 340, 345, 350, 360, 370, 375, 385, 390, 395, 405, 410,
    420, 425, 435, 440, 445, 455, 460, 470, 475, 485, 490, 500, 520, 530, 555, 565, 585, 595, 620, 640, 655, 675,
    685, 710, 720, 740, 765, 775, 795, 810, 830, 840, 865, 885, 895, 920, 930, 950, 1000};

const short kRoughCurve[kTiltCurveLength] = {
    1,   10,  15,  25,  30,  40,  50,  55,  65,  70,  80,  85,  95,  105, 110, 120, 125, 135, 140, 150, 160, 165,
    175, 180, 190, 195, 205, 215, 220, 230, 235, 245, 250, 260, 270, 275, 285, 290, 300, 305, 315, 325, 330, 340,
    345, 355, 365, 370, 380, 385, 395, 400, 410, 420, 425, 435, 440, 450, 455, 465, 475, 480, 490, 495, 505, 510,
    520, 530, 535, 545, 550, 560, 565, 575, 585, 590, 600, 605, 615, 620, 630, 640, 645, 655, 660, 670, 680, 685,
    695, 700, 710, 715, 725, 735, 740, 750, 755, 765, 770, 780, 790, 795, 805, 810, 820, 825, 835, 845, 850, 860,
    865, 875, 880, 890, 900, 905, 915, 920, 930, 935, 945, 955, 960, 970, 975, 985, 1000};

// In the order the file's attributes are looked for.
enum Curve { kIeNegative, kIePositive, kRoughNegative, kRoughPositive, kThumbNegative, kThumbPositive, kCurves };
const wchar_t* const kCurveNames[kCurves] = {L"ieNegative",    L"iePositive",    L"roughNegative",
                                             L"roughPositive", L"thumbNegative", L"thumbPositive"};
const short* const kDefaults[kCurves] = {kDirectCurve, kDirectCurve, kRoughCurve,
                                         kRoughCurve,  kDirectCurve, kDirectCurve};
const short* g_tables[kCurves] = {kDirectCurve, kDirectCurve, kRoughCurve, kRoughCurve, kDirectCurve, kDirectCurve};

TiltTransformFn g_transform = nullptr;

bool IsSeparator(wchar_t c) { return c == L',' || c == L'\n' || c == L'\r' || c == L' ' || c == L'\t'; }

void SetTable(int curve, const short* table) {
  if (table == g_tables[curve]) return;
  if (g_tables[curve] != kDefaults[curve]) delete[] g_tables[curve];
  g_tables[curve] = table;
}

}  // namespace

const short* ParseTiltCurve(const short* current, const wchar_t* text) {
  if (!text) return current;
  auto* table = new short[kTiltCurveLength];
  const wchar_t* at = text;
  for (int i = 0; i < kTiltCurveLength; ++i) {
    while (IsSeparator(*at)) ++at;
    wchar_t* end = nullptr;
    const long value = wcstol(at, &end, 10);
    // A list that ends early, or holds what is not a number, is dropped:
    // nothing is read past its end.
    if (end == at) {
      delete[] table;
      return current;
    }
    table[i] = static_cast<short>(value);
    at = end;
  }
  while (IsSeparator(*at)) ++at;
  if (*at) {
    delete[] table;
    return current;
  }
  return table;
}

void LoadTiltCurves() {
  const CFileName path(static_cast<HMODULE>(nullptr), L"tiltwheelcurves", L".xml");
  ornxml::CXMLParser parser;
  if (!parser.SetCustomizationFile(path.c_str(), nullptr)) return;
  COXParserElement* curves = parser.FindElement(L"Curves", nullptr, nullptr, nullptr);
  if (!curves) return;
  for (int i = 0; i < curves->NumObjects(); ++i) {
    COXParserObject* object = curves->Object(i);
    if (!object || object->GetType() != COXParserObject::ELEMENT) continue;
    const auto* element = static_cast<COXParserElement*>(object);
    for (int curve = 0; curve < kCurves; ++curve) {
      const COXAttribute* attribute = element->FindAttribute(kCurveNames[curve]);
      if (!attribute) continue;
      SetTable(curve, ParseTiltCurve(g_tables[curve], attribute->GetStringValue()));
      break;
    }
  }
}

short TiltCurveLookup(short amount, const wchar_t* kind) {
  if (!kind || amount == 0 || amount < -kTiltCurveLength || amount > kTiltCurveLength) return 0;
  int negative = 0;
  switch (kind[0]) {
    case L'i':
      negative = kIeNegative;
      break;
    case L'r':
      negative = kRoughNegative;
      break;
    case L't':
      negative = kThumbNegative;
      break;
    default:
      return 0;
  }
  if (amount > 0) return g_tables[negative + 1][amount - 1];
  return static_cast<short>(-g_tables[negative][-amount - 1]);
}

void BindTiltTransform() {
  if (g_transform) return;
  if (HMODULE outside = LoadLibraryW(L"Pelorin.dll")) {
    if (auto transform = reinterpret_cast<TiltTransformFn>(reinterpret_cast<void*>(GetProcAddress(outside, "Transform")))) {
      g_transform = transform;
      return;
    }
  }
  LoadTiltCurves();
  g_transform = &TiltCurveLookup;
}

TiltTransformFn TiltTransform() { return g_transform; }

void ResetTiltCurves() {
  for (int curve = 0; curve < kCurves; ++curve) SetTable(curve, kDefaults[curve]);
}

}  // namespace orn
