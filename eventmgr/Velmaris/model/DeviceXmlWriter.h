// The description of a device that speaks the feature protocol, built from
// what the driver tells of its features when the model has none, and the
// features this software does not know yet, marked on the device.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "DeviceFamily.h"
#include "DeviceXmlHelper.h"
#include "OXParser.h"

namespace velmaris {

// Whether the driver has a feature list for the model.
bool HasFeatureList(LONG model);

class CDeviceXmlWriter {
 public:
  CDeviceXmlWriter() = default;
  // Tests read the tables from a folder of their own.
  explicit CDeviceXmlWriter(const CStdStr<wchar_t>& tablesFolder) : m_tables(tablesFolder) {}
  virtual ~CDeviceXmlWriter() = default;
  CDeviceXmlWriter(const CDeviceXmlWriter&) = delete;
  CDeviceXmlWriter& operator=(const CDeviceXmlWriter&) = delete;

  // 1 when the device has a description path, a feature list and the
  // tables; else 0.
  int Prepare(orn::IDevice* device);
  bool ApplyFeatures(orn::IDevice* device);
  bool BuildDescription();
  bool WriteFile();

  const CStdStr<wchar_t>& DescriptionPath() const { return m_path; }

 private:
  using Record = std::vector<BYTE>;
  // The driver's record of a feature of the model; empty when it has none.
  Record GetFeatureInfo(ULONG feature) const;
  bool ReadFeatureList(std::vector<ULONG>& features) const;
  bool ReadDeviceKindAndName(CStdStr<wchar_t>& name);
  void BuildPointerParams(COXParserElement* params);
  void BuildKeyboardParams(COXParserElement* params);
  void BuildBitmap(COXParserElement* device, const Record& buttons);
  void BuildButtons(COXParserElement* device, COXParserElement* params, const Record& buttons);
  COXParserElement* AppendElement(COXParserElement* parent, const wchar_t* name);
  bool HasFeatureFile(ULONG feature) const;
  bool IsPointingKind() const { return m_kind >= 3 && m_kind <= 5; }
  bool IsKeyboardKind() const { return (m_kind >= 0 && m_kind <= 2) || m_kind == 6; }

  COXParser m_document;
  CStdStr<wchar_t> m_path;
  CStdStr<wchar_t> m_imagePath;
  CDeviceXmlHelper m_tables;
  orn::IDevice* m_device = nullptr;
  ULONG m_model = 0;
  LONG m_kind = -1;
};

}  // namespace velmaris
