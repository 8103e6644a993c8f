#include "History.h"

#include <cwchar>

#include "CommonHelpers.h"
#include "PathMonger.h"

namespace gearconsole {

namespace {

bool IsProfileEntry(const std::wstring& path, const std::wstring& device, const std::wstring& profile) {
  std::vector<std::wstring> texts;
  CPathMonger::ParsePath(path, texts);
  return texts.size() == 4 && SameTextNoCase(texts[1], device) && SameTextNoCase(texts[2], profile);
}

}  // namespace

void CHistory::Add(std::wstring path) {
  if (CanGoForward()) m_entries.erase(m_entries.begin() + m_position + 1, m_entries.end());
  if (path == GetCurrent()) return;
  m_entries.push_back(std::move(path));
  m_position = static_cast<unsigned>(m_entries.size() - 1);
}

std::wstring CHistory::GetCurrent() const { return m_entries.empty() ? std::wstring() : m_entries[m_position]; }

bool CHistory::CanGoBack() const { return !m_entries.empty() && m_position > 0; }

bool CHistory::CanGoForward() const { return !m_entries.empty() && m_position + 1 < m_entries.size(); }

std::wstring CHistory::GoBack() {
  if (!CanGoBack()) return {};
  return m_entries[--m_position];
}

std::wstring CHistory::GoForward() {
  if (!CanGoForward()) return {};
  return m_entries[++m_position];
}

void CHistory::Clear() {
  m_entries.clear();
  m_position = 0;
}

void CHistory::RemoveEntries(std::wstring device, std::wstring profile) {
  if (device.empty() || profile.empty() || m_entries.empty()) return;
  for (unsigned i = m_position; i-- > 0;) {
    if (!IsProfileEntry(m_entries[i], device, profile)) continue;
    m_entries.erase(m_entries.begin() + i);
    if (m_position > 0) --m_position;
  }
  for (size_t i = m_entries.size(); i-- > m_position + 1;)
    if (IsProfileEntry(m_entries[i], device, profile)) m_entries.erase(m_entries.begin() + static_cast<long>(i));
}

void CHistory::ReplaceNames(std::wstring old0, std::wstring old1, std::wstring old2, std::wstring old3,
                            std::wstring new0, std::wstring new1, std::wstring new2, std::wstring new3) {
  const std::wstring* olds[] = {&old0, &old1, &old2, &old3};
  const std::wstring* news[] = {&new0, &new1, &new2, &new3};
  for (std::wstring& entry : m_entries) {
    std::vector<std::wstring> texts;
    CPathMonger::ParsePath(entry, texts);
    if (texts.empty()) continue;
    const size_t count = texts.size() < 4 ? texts.size() : 4;
    bool matches = true;
    for (size_t k = 0; k < count && matches; ++k) matches = olds[k]->empty() || SameTextNoCase(*olds[k], texts[k]);
    if (!matches) continue;
    for (size_t k = 0; k < count; ++k)
      if (!news[k]->empty()) texts[k] = *news[k];
    texts.resize(4);
    entry = CPathMonger::FormatPath(texts[0], texts[1], texts[2], texts[3]);
  }
}

}  // namespace gearconsole
