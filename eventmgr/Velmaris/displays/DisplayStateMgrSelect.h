// Which display-state manager a display device gets, by its display name,
// and the holder of a display-keyboard library that makes one.
#pragma once

#include <memory>

#include "DisplayStateMgr.h"
#include "StdStr.h"

namespace velmaris {

using orn::IDisplayDevice;
using orn::IDisplayStateMgr;

class cDisplayStateMgrDLL {
 public:
  // Loads the library by bare name (the program's folder first).
  explicit cDisplayStateMgrDLL(const CStdStr<wchar_t>& file);
  // Frees the library: the manager it made must be gone.
  ~cDisplayStateMgrDLL();
  cDisplayStateMgrDLL(const cDisplayStateMgrDLL&) = delete;
  cDisplayStateMgrDLL& operator=(const cDisplayStateMgrDLL&) = delete;
  // Null when the library or its export is missing.
  IDisplayStateMgr* Create();

 private:
  CStdStr<wchar_t> m_file;
  HMODULE m_module = nullptr;
  orn::CreateDisplayStateMgrFunction m_create = nullptr;
};

// A new manager for the device, or null; `library` receives the library
// holder when a display-keyboard library made it.
IDisplayStateMgr* SelectDisplayStateMgr(IDisplayDevice* device, std::unique_ptr<cDisplayStateMgrDLL>& library);

}  // namespace velmaris
