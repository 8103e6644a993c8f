// The breadcrumb bar of the navigation bar and the one text form of a
// location (root, device, profile, page) that the frame, the history and
// the bar exchange: "<1007> root, <1000>, device, <2000>, profile, <3000>,
// page", every level an arrow segment followed by its name.
#pragma once

#include <string>
#include <vector>

#include "Afx.h"

namespace gearconsole {

inline constexpr int kHomeCommand = 1007;
inline constexpr int kDeviceLevel = 1000, kProfileLevel = 2000, kPageLevel = 3000;

struct PathSegment {
  enum Kind { kOverflow = 0, kText = 1, kArrow = 2 };
  int kind = kText;
  std::wstring text;
  RECT rect{};
  int imageOffsetX = 0;
  int imageOffsetY = 0;
  int id = 0;
  bool visible = false;
  unsigned hoverLevel = 0;
  unsigned pressLevel = 0;
};

class CPathMonger : public CButton {
  DECLARE_DYNAMIC(CPathMonger)
 public:
  CPathMonger() = default;

  // Replaces the segments with those of the path (segment 0 is always the
  // overflow segment) and repaints.
  void SetPath(const std::wstring& path);
  // The path of up to four names; the deepest non-empty level decides the
  // form, so an empty level before a filled one stays as an empty name.
  static std::wstring FormatPath(const std::wstring& root, const std::wstring& level1 = {},
                                 const std::wstring& level2 = {}, const std::wstring& level3 = {});
  // The trimmed texts of the path's text segments; a blank name between two
  // commas gives an empty entry.
  static void ParsePath(const std::wstring& path, std::vector<std::wstring>& names);
  // A number in angle brackets (from position 1 on, at least three places
  // wide) and the text after the later bracket.
  static void ParseSegment(const std::wstring& segment, std::wstring& text, int& id);
  // Closes the device menu (the first arrow's) when it is open.
  void CloseOpenMenu();

  const std::vector<PathSegment>& Segments() const { return m_segments; }
  int OpenMenuIndex() const { return m_openMenuIndex; }

 protected:
  std::vector<PathSegment> m_segments;
  int m_openMenuIndex = -1;
  unsigned m_firstVisible = 0, m_lastVisible = 0;
  bool m_buttonDown = false;
  bool m_overflowShown = false;

 private:
  // Splits at commas as SetPath does.
  static std::vector<std::wstring> Split(const std::wstring& path);
};

}  // namespace gearconsole
