#include "PathMonger.h"

#include <cwchar>
#include <cwctype>

namespace gearconsole {

IMPLEMENT_DYNAMIC(CPathMonger, CButton)

namespace {

std::wstring Trim(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::iswspace(text[first])) ++first;
  while (last > first && std::iswspace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

}  // namespace

std::vector<std::wstring> CPathMonger::Split(const std::wstring& path) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = path.find(L',', start);
    if (comma == std::wstring::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, comma - start));
    start = comma + 1;
  }
}

void CPathMonger::ParseSegment(const std::wstring& segment, std::wstring& text, int& id) {
  id = 0;
  text.clear();
  const size_t open = segment.find(L'<');
  const size_t close = segment.find(L'>');
  if (open != std::wstring::npos && open >= 1 && close != std::wstring::npos && close >= open + 3)
    id = static_cast<int>(std::wcstol(segment.substr(open + 1, close - open - 1).c_str(), nullptr, 10));
  if (open == std::wstring::npos && close == std::wstring::npos) {
    text = segment;
    return;
  }
  size_t later = 0;
  if (open != std::wstring::npos) later = open;
  if (close != std::wstring::npos && (open == std::wstring::npos || close > open)) later = close;
  text = segment.substr(later + 1);
}

void CPathMonger::ParsePath(const std::wstring& path, std::vector<std::wstring>& names) {
  names.clear();
  if (path.empty()) return;
  for (const std::wstring& part : Split(path)) {
    std::wstring text;
    int id = 0;
    ParseSegment(part, text, id);
    if (!text.empty()) names.push_back(Trim(text));
  }
}

std::wstring CPathMonger::FormatPath(const std::wstring& root, const std::wstring& level1, const std::wstring& level2,
                                     const std::wstring& level3) {
  const std::wstring head = L"<" + std::to_wstring(kHomeCommand) + L"> " + root;
  if (!level3.empty()) return head + L", <1000>, " + level1 + L", <2000>, " + level2 + L", <3000>, " + level3;
  if (!level2.empty()) return head + L", <1000>, " + level1 + L", <2000>, " + level2;
  if (!level1.empty()) return head + L", <1000>, " + level1;
  return root.empty() ? std::wstring() : head;
}

void CPathMonger::SetPath(const std::wstring& path) {
  m_segments.clear();
  m_overflowShown = false;
  m_firstVisible = m_lastVisible = 0;
  PathSegment overflow;
  overflow.kind = PathSegment::kOverflow;
  overflow.text = L"...";
  m_segments.push_back(overflow);
  if (!path.empty()) {
    for (const std::wstring& part : Split(path)) {
      PathSegment segment;
      ParseSegment(part, segment.text, segment.id);
      segment.kind = segment.text.empty() ? PathSegment::kArrow : PathSegment::kText;
      m_segments.push_back(segment);
    }
  }
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CPathMonger::CloseOpenMenu() {
  if (m_openMenuIndex != 2) return;
  keybd_event(VK_ESCAPE, 0, 0, 0);
  keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
}

}  // namespace gearconsole
