// The tables the program folder supplies for describing a model that has
// no description: the features this software serves
// ("FeaturesSupported.xml"), the tasks a device's controls name
// ("tasks.xml"), the controls with their events, scan codes and icons
// ("Controls.xml"), and the pointer speed of a sensor resolution.
#pragma once

#include <windows.h>

#include <map>
#include <vector>

#include "StdStr.h"

namespace velmaris {

struct CXmlControl {
  virtual ~CXmlControl() = default;
  LONG Id = 0;
  ULONG EventType = 0x6000001;  // the driver's "no event": chosen by device class
  ULONG ScanCode = 0;
  CStdStr<wchar_t> IconLoc;
};

struct CXmlTask {
  virtual ~CXmlTask() = default;
  LONG Id = 0;
  CStdStr<wchar_t> DefaultHandler;
  CStdStr<wchar_t> HandlerGroup;
  bool DoNotAddOthers = false;
};

struct CXmlSensorResolution {
  virtual ~CXmlSensorResolution() = default;
  LONG Lowest = 0, Highest = 0, Speed = 0;
};

struct CFeatureSupported {
  virtual ~CFeatureSupported() = default;
  ULONG FeatureId = 0;
};

class CDeviceXmlHelper {
 public:
  // The tables are read from the program's own folder; tests name another
  // folder (with its trailing backslash).
  CDeviceXmlHelper();
  explicit CDeviceXmlHelper(const CStdStr<wchar_t>& folder) : m_folder(folder) {}
  virtual ~CDeviceXmlHelper() = default;

  // The resolution ranges, the features, the tasks and the controls; false
  // when "tasks.xml" or "Controls.xml" is missing or empty (what was read
  // before stays).
  bool Load();
  // True when at least one "Feature" was found.
  bool LoadFeaturesSupported();
  // Copies the stored record over the caller's when the Id is known; the
  // caller's stays otherwise.
  void FindControl(LONG id, CXmlControl& record) const;
  void FindTask(LONG id, CXmlTask& record) const;
  // The speed of the first range holding the resolution; 50 when none.
  int GetSpeedForResolution(LONG resolution) const;
  bool IsFeatureSupported(ULONG feature) const { return m_features.count(feature) != 0; }

  // "ScanCode": lower case; ten characters or more whose third and fourth
  // read as a decimal number above 0 lose those two; then hexadecimal.
  static ULONG ReadScanCode(const CStdStr<wchar_t>& text);

 private:
  CStdStr<wchar_t> m_folder;
  std::map<LONG, CXmlControl> m_controls;
  std::map<LONG, CXmlTask> m_tasks;
  std::vector<CXmlSensorResolution> m_resolutions;
  std::map<ULONG, CFeatureSupported> m_features;
};

}  // namespace velmaris
