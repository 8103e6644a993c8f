#include "HandlerXml.h"

namespace datalib {

bool CHandlerXml::GetIntParam(const std::wstring& name, int& value) const {
  auto it = m_params.find(name);
  if (it == m_params.end()) return false;
  value = TextToInt(it->second);
  return true;
}

bool CHandlerXml::GetStringParam(const std::wstring& name, std::wstring& value) const {
  auto it = m_params.find(name);
  if (it == m_params.end()) {
    value.clear();
    return false;
  }
  value = it->second;
  return true;
}

}  // namespace datalib
