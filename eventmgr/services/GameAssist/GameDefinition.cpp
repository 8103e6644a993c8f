#include <locale>

#include "GameAssist.h"
#include "GameNames.h"

namespace gameassist {

bool NamesEqual(const CStdStr<wchar_t>& a, const CStdStr<wchar_t>& b) {
  if (a.size() != b.size()) return false;
  std::locale locale;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(a[i], locale) != std::toupper(b[i], locale)) return false;
  }
  return true;
}

CStdStr<wchar_t> UpperName(const CStdStr<wchar_t>& name) {
  std::locale locale;
  CStdStr<wchar_t> upper(name);
  for (auto& c : upper) c = std::toupper(c, locale);
  return upper;
}

}  // namespace gameassist

CGameDefinition::CGameDefinition() : m_userDefined(0) {}
CGameDefinition::CGameDefinition(const CGameDefinition& other) = default;
CGameDefinition& CGameDefinition::operator=(const CGameDefinition& other) = default;
CGameDefinition::~CGameDefinition() = default;

int CGameDefinition::Match(const GameModuleList& modules) const {
  for (const auto& own : m_moduleNames) {
    for (const auto& module : modules) {
      if (gameassist::NamesEqual(own, module)) return 1;
    }
  }
  return 0;
}
