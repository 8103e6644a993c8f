// The record in which a device object and the main frame keep one profile
// between loading and Apply.
#pragma once

#include "ProfileXml.h"
#include "StdStr.h"

namespace gearconsole {

class CProfileEntryXml : public datalib::CProfileXml {
 public:
  // An empty profile, not modified, with no stored name; the colour text is
  // U+00FF until the profile commands or Apply set it.
  CProfileEntryXml();
  CProfileEntryXml(const CProfileEntryXml& other);
  // CopyFrom for the profile part (nothing for the same object), then the
  // entry's own members.
  CProfileEntryXml& operator=(const CProfileEntryXml& other);
  ~CProfileEntryXml();

  bool modified = false;
  // "RGB(%d, %d, %d)" once set.
  CStdStr<wchar_t> colourText;
  // The name under which the profile's file was last written.
  CStdStr<wchar_t> storedName;
};

}  // namespace gearconsole
