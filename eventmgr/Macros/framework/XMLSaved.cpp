#include "XMLSaved.h"

#include <algorithm>
#include <cstdlib>

namespace orn {

namespace {

CStdStr<wchar_t> Formatted(const wchar_t* format, long value) {
  wchar_t buffer[32];
  swprintf(buffer, 32, format, value);
  return buffer;
}

}  // namespace

int CXMLSaved::SetParamLong(const Text& name, LONG value) { return SetParam(name, Formatted(L"%ld", value)); }

int CXMLSaved::SetParamText(const Text& name, const wchar_t* value) {
  return CXMLSaved::SetParam(name, Text(value));
}

int CXMLSaved::SetParamBool(const Text& name, bool value) { return SetParam(name, Text(value ? L"1" : L"0")); }

int CXMLSaved::SetParamUInt(const Text& name, DWORD value) { return SetParamInt(name, static_cast<int>(value)); }

int CXMLSaved::SetParamInt(const Text& name, int value) { return SetParam(name, Formatted(L"%d", value)); }

int CXMLSaved::SetParam(const Text& name, const Text& value) {
  auto it = m_params.find(name);
  if (it != m_params.end()) {
    it->second = value;
    return 1;
  }
  if (!m_acceptAny) return 0;
  m_params.emplace(name, value);
  return 1;
}

int CXMLSaved::GetParamInt(const Text& name, int& out) {
  auto it = m_params.find(name);
  if (it == m_params.end()) {
    out = 0;
    return 0;
  }
  out = _wtoi(it->second.c_str());
  return 1;
}

int CXMLSaved::GetParamInt(const Text& name, LONG& out) {
  int value = 0;
  const int found = GetParamInt(name, value);
  out = value;
  return found;
}

int CXMLSaved::GetParamInt(const Text& name, DWORD& out) {
  int value = 0;
  const int found = GetParamInt(name, value);
  out = static_cast<DWORD>(value);
  return found;
}

int CXMLSaved::GetParamBool(const Text& name, bool& out) {
  auto it = m_params.find(name);
  if (it == m_params.end()) {
    out = false;
    return 0;
  }
  out = it->second != L"0";
  return 1;
}

int CXMLSaved::GetParam(const Text& name, Text& out) {
  auto it = m_params.find(name);
  if (it == m_params.end()) {
    out.clear();
    return 0;
  }
  out = it->second;
  return 1;
}

int CXMLSaved::StoreParam(const Text& name, const Text& value) {
  m_params[name] = value;
  return 1;
}

int CXMLSaved::DefineParamInt(const Text& name, int value) { return StoreParam(name, Formatted(L"%d", value)); }

int CXMLSaved::DefineParamBool(const Text& name, bool value) {
  return StoreParam(name, Text(value ? L"1" : L"0"));
}

int CXMLSaved::DefineParamInt(const Text& name, DWORD value) {
  return StoreParam(name, Formatted(L"%d", static_cast<int>(value)));
}

int CXMLSaved::DefineParamText(const Text& name, const wchar_t* value) { return DefineParam(name, Text(value)); }

int CXMLSaved::DefineParam(const Text& name, const Text& value) {
  if (_wcsicmp(value.c_str(), L"*") == 0) {
    m_acceptAny = true;
    return 1;
  }
  return StoreParam(name, value);
}

bool CXMLSaved::IsHidden(const Text& name) const {
  return std::find(m_hidden.begin(), m_hidden.end(), name) != m_hidden.end();
}

int CXMLSaved::GetNextParam(Text& name, Text& value, int& position) {
  if (position < 0 || static_cast<size_t>(position) >= m_params.size()) return 0;
  auto it = std::next(m_params.begin(), position);
  for (; it != m_params.end() && IsHidden(it->first); ++it) ++position;
  if (it == m_params.end()) return 0;
  name = it->first;
  value = it->second;
  ++position;
  return 1;
}

int CXMLSaved::OnParamsLoaded() { return 1; }
int CXMLSaved::OnParamsSaving() { return 1; }

int CXMLSaved::HideParam(const Text& name) {
  if (IsHidden(name)) return 0;
  m_hidden.push_back(name);
  return 1;
}

}  // namespace orn
