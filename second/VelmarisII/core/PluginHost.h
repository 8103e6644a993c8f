// The plug-in holder: one action plug-in library of the "Pluggins\" folder,
// loaded by its full path, with its four exports bound by name. Releasing
// the holder unloads the library, so an object it made goes first.
#pragma once

#include <string>

#include "Handler.h"

namespace velmarisii {

class IMacroDLL : public IInterface {
 public:
  virtual bool Initialize() = 0;
  virtual IMacro* CreateMacro(const std::wstring& className) = 0;
  virtual bool IsMacroSupported(const std::wstring& className) = 0;
  virtual int GetCapability(const std::wstring& className) = 0;
};

class CMacroDLL : public IMacroDLL {
 public:
  explicit CMacroDLL(const std::wstring& path);
  ~CMacroDLL() override;
  CMacroDLL(const CMacroDLL&) = delete;
  CMacroDLL& operator=(const CMacroDLL&) = delete;

  bool Initialize() override { return m_initialize ? m_initialize() : false; }
  IMacro* CreateMacro(const std::wstring& className) override {
    return m_createMacro ? m_createMacro(className.c_str()) : nullptr;
  }
  bool IsMacroSupported(const std::wstring& className) override {
    return m_isMacroSupported ? m_isMacroSupported(className.c_str()) : false;
  }
  int GetCapability(const std::wstring& className) override {
    return m_getCapability ? m_getCapability(className.c_str()) : -1;
  }
  const std::wstring& Path() const { return m_path; }

 private:
  std::wstring m_path;
  HMODULE m_module = nullptr;
  PluginCreateMacro m_createMacro = nullptr;
  PluginInitialize m_initialize = nullptr;
  PluginIsMacroSupported m_isMacroSupported = nullptr;
  PluginGetCapability m_getCapability = nullptr;
};

// The built-in classes by name (ignoring case): handlers and triggers; null
// for a name that is none of them.
class CBuiltinFactory {
 public:
  IMacro* Create(const std::wstring& className) const;
};

}  // namespace velmarisii
