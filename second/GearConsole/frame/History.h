// The places the user went to, as breadcrumb paths in visiting order with
// a current position, as a web browser keeps them.
#pragma once

#include <string>
#include <vector>

namespace gearconsole {

class CHistory {
 public:
  CHistory() = default;
  virtual ~CHistory() = default;

  // Drops the forward branch; the current path is never recorded twice in
  // a row (compared exactly).
  void Add(std::wstring path);
  std::wstring GetCurrent() const;
  bool CanGoBack() const;
  bool CanGoForward() const;
  // The new current path, or empty when there is nowhere to go.
  std::wstring GoBack();
  std::wstring GoForward();
  void Clear();
  // Drops the four-level entries of one profile of one device (letter case
  // ignored), but never the current one.
  void RemoveEntries(std::wstring device, std::wstring profile);
  // In every entry whose texts match the non-empty old texts (case
  // ignored), the non-empty new texts take their places.
  void ReplaceNames(std::wstring old0, std::wstring old1, std::wstring old2, std::wstring old3, std::wstring new0,
                    std::wstring new1, std::wstring new2, std::wstring new3);

  const std::vector<std::wstring>& Entries() const { return m_entries; }
  unsigned Position() const { return m_position; }

 private:
  std::vector<std::wstring> m_entries;
  unsigned m_position = 0;
};

}  // namespace gearconsole
