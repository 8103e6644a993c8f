// Handler descriptions: the action a button or trigger runs, with its texts
// and parameters. The layout and the virtual slot order are shared by every
// program that compiles this library.
#pragma once

#include <string>

#include "DataTypes.h"

namespace datalib {

class IXmlHandlerElement {
 public:
  virtual std::wstring& GetName(std::wstring& out) const = 0;
  virtual std::wstring& GetClass(std::wstring& out) const = 0;
  virtual std::wstring& GetHelpString(std::wstring& out) const = 0;
  virtual std::wstring& GetTaskDesc(std::wstring& out) const = 0;
  virtual StringMap& GetParams(StringMap& out) const = 0;
  virtual bool GetIntParam(const std::wstring& name, int& value) const = 0;
  virtual bool GetStringParam(const std::wstring& name, std::wstring& value) const = 0;
};

class CHandlerXml : public IXmlHandlerElement {
 public:
  CHandlerXml() = default;
  CHandlerXml(const std::wstring& name, const std::wstring& helpString, const std::wstring& className,
              const std::wstring& taskDesc)
      : m_name(name), m_class(className), m_helpString(helpString), m_taskDesc(taskDesc) {}
  CHandlerXml(const CHandlerXml&) = default;
  CHandlerXml& operator=(const CHandlerXml&) = default;
  ~CHandlerXml() = default;

  std::wstring& GetName(std::wstring& out) const override { return out = m_name; }
  std::wstring& GetClass(std::wstring& out) const override { return out = m_class; }
  std::wstring& GetHelpString(std::wstring& out) const override { return out = m_helpString; }
  std::wstring& GetTaskDesc(std::wstring& out) const override { return out = m_taskDesc; }
  StringMap& GetParams(StringMap& out) const override { return out = m_params; }
  bool GetIntParam(const std::wstring& name, int& value) const override;
  bool GetStringParam(const std::wstring& name, std::wstring& value) const override;

  void SetParams(StringMap params) { m_params = std::move(params); }

  // Plain views for the library's own readers and writers.
  const std::wstring& Name() const { return m_name; }
  const std::wstring& Class() const { return m_class; }
  const std::wstring& HelpString() const { return m_helpString; }
  const std::wstring& TaskDesc() const { return m_taskDesc; }
  const StringMap& Params() const { return m_params; }

 private:
  StringMap m_params;
  std::wstring m_name;
  std::wstring m_class;
  std::wstring m_helpString;
  std::wstring m_taskDesc;
};

}  // namespace datalib
