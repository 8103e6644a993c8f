// The single-instance guard: a named, page-file backed mapping that the
// first instance creates and keeps until it ends.
#pragma once

#include <windows.h>

#include <string>

namespace velmarisii {

class CTarvInstanceCheck {
 public:
  CTarvInstanceCheck() = default;
  ~CTarvInstanceCheck();
  CTarvInstanceCheck(const CTarvInstanceCheck&) = delete;
  CTarvInstanceCheck& operator=(const CTarvInstanceCheck&) = delete;

  // "CTarvInstanceCheck_MMF_" and the program file's name without folder
  // and extension, A to Z lower-cased.
  static std::wstring GetMappingName();
  // Whether another instance holds the mapping.
  bool OpenMapping();
  // Creates the process-wide mapping unless another instance holds one;
  // false when one does or the view cannot be mapped.
  bool CreateMapping();

 private:
  HANDLE m_mapping = nullptr;
};

}  // namespace velmarisii
