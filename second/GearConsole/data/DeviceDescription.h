// What a model's "DeviceDescription.xml" says: the device's attributes and
// its buttons with their pictures.
#pragma once

#include <vector>

#include "DataTypes.h"

namespace gearconsole {

struct DeviceButtonDescription {
  datalib::StringMap attributes;       // "Number", "Name", ...
  datalib::StringMap childAttributes;  // of the first child element: "image"
};

struct DeviceDescription {
  DeviceDescription() = default;

  // Copies; false when there is nothing to copy.
  bool GetAttributes(datalib::StringMap& out) const;
  bool GetButtons(std::vector<DeviceButtonDescription>& out) const;

  datalib::StringMap attributes;  // of the first "Device" element
  std::vector<DeviceButtonDescription> buttons;
};

}  // namespace gearconsole
