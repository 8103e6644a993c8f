#include "DeviceXmlHelper.h"

#include <cwchar>

#include "EventMgr.h"
#include "FileName.h"
#include "OXParser.h"

namespace velmaris {

namespace {

// Every element of that name below the first element of the parent's name,
// in document order; none without that element or when the file cannot
// be read.
COXParserElementList ElementsBelow(COXParser& document, const Text& path, const wchar_t* parent,
                                   const wchar_t* name) {
  COXParserElementList list;
  if (!CFileName::FileExists(path.c_str()) || !document.ParseFile(path.c_str())) return list;
  if (COXParserElement* top = document.Root()->FindElement(parent, TRUE)) top->FindElements(name, TRUE, list);
  return list;
}

const wchar_t* AttributeText(const COXParserElement* element, const wchar_t* name) {
  const COXAttribute* attribute = element->FindAttribute(name);
  return attribute ? attribute->GetStringValue() : nullptr;
}

LONG DecimalAttribute(const COXParserElement* element, const wchar_t* name) {
  const COXAttribute* attribute = element->FindAttribute(name);
  return attribute ? attribute->GetIntValue() : 0;
}

// "%x" of the text ("0x" accepted); false when it does not start with a
// hexadecimal number.
bool ReadHex(const wchar_t* text, ULONG& value) {
  unsigned read = 0;
  if (!text || swscanf(text, L"%x", &read) != 1) return false;
  value = read;
  return true;
}

}  // namespace

CDeviceXmlHelper::CDeviceXmlHelper() : m_folder(ProgramFolder()) {}

bool CDeviceXmlHelper::Load() {
  static const LONG kRanges[][3] = {{0, 399, 70}, {400, 799, 60}, {800, 1199, 50}, {1200, 1599, 40}, {1600, 9999, 35}};
  for (const auto& row : kRanges) {
    CXmlSensorResolution range;
    range.Lowest = row[0];
    range.Highest = row[1];
    range.Speed = row[2];
    m_resolutions.push_back(range);
  }
  LoadFeaturesSupported();

  COXParser document;
  const COXParserElementList tasks = ElementsBelow(document, m_folder + L"tasks.xml", L"Tasks", L"Task");
  if (tasks.empty()) return false;
  for (const COXParserElement* element : tasks) {
    CXmlTask task;
    task.Id = DecimalAttribute(element, L"Id");
    if (const wchar_t* text = AttributeText(element, L"DefaultHandler")) task.DefaultHandler = text;
    if (const wchar_t* text = AttributeText(element, L"HandlerGroup")) task.HandlerGroup = text;
    const wchar_t* others = AttributeText(element, L"DoNotAddOthers");
    task.DoNotAddOthers = others && wcscmp(others, L"1") == 0;
    m_tasks.emplace(task.Id, task);
  }

  const COXParserElementList controls = ElementsBelow(document, m_folder + L"Controls.xml", L"Controls", L"Control");
  for (const COXParserElement* element : controls) {
    CXmlControl control;
    control.Id = DecimalAttribute(element, L"Id");
    if (const wchar_t* text = AttributeText(element, L"EventType")) {
      if (!ReadHex(text, control.EventType)) control.EventType = 0;
    }
    if (const wchar_t* text = AttributeText(element, L"ScanCode")) control.ScanCode = ReadScanCode(text);
    if (const wchar_t* text = AttributeText(element, L"IconLoc")) control.IconLoc = text;
    m_controls.emplace(control.Id, control);
  }
  return !controls.empty();
}

bool CDeviceXmlHelper::LoadFeaturesSupported() {
  COXParser document;
  const COXParserElementList features =
      ElementsBelow(document, m_folder + L"FeaturesSupported.xml", L"Features", L"Feature");
  for (const COXParserElement* element : features) {
    const wchar_t* text = AttributeText(element, L"Id");
    if (!text) continue;
    CFeatureSupported feature;
    if (!ReadHex(text, feature.FeatureId)) feature.FeatureId = 0xFFFF;
    m_features.emplace(feature.FeatureId, feature);
  }
  return !features.empty();
}

ULONG CDeviceXmlHelper::ReadScanCode(const Text& attribute) {
  Text text = attribute;
  text.MakeLower();
  if (text.size() >= 10 && iswdigit(text[2]) && iswdigit(text[3]) && (text[2] - L'0') * 10 + (text[3] - L'0') > 0)
    text.erase(2, 2);
  ULONG value = 0;
  ReadHex(text.c_str(), value);
  return value;
}

void CDeviceXmlHelper::FindControl(LONG id, CXmlControl& record) const {
  if (auto it = m_controls.find(id); it != m_controls.end()) record = it->second;
}

void CDeviceXmlHelper::FindTask(LONG id, CXmlTask& record) const {
  if (auto it = m_tasks.find(id); it != m_tasks.end()) record = it->second;
}

int CDeviceXmlHelper::GetSpeedForResolution(LONG resolution) const {
  for (const CXmlSensorResolution& range : m_resolutions)
    if (range.Lowest <= resolution && resolution <= range.Highest) return range.Speed;
  return 50;
}

}  // namespace velmaris
