// The single-instance guard of the newer line's programs: a page-file
// backed mapping "CTarvInstanceCheck_MMF_<application name>", 8 bytes, that
// the first instance creates and holds until its process ends.
#pragma once

#include <windows.h>

#include <string>

#include "Afx.h"

namespace tarv {

class CTarvInstanceCheck : public CObject {
 public:
  CTarvInstanceCheck() : m_mutex(FALSE) {}
  ~CTarvInstanceCheck() override;
  // With the name of the calling module's application object.
  static std::wstring GetMappingName();
  // True when another instance's mapping exists.
  bool OpenMapping();
  // True when this is the first instance (it then holds the mapping); the
  // thread's main window is written into the 8 bytes.
  bool CreateMapping();

 private:
  CMutex m_mutex;
  HANDLE m_mapping = nullptr;
};

}  // namespace tarv
