// The first display keyboard's own resource kinds: its menus (200 bytes:
// a 16-character header, the entry count, then entries of 20 bytes with
// their text, identifier and link) and its fixed screen texts.
#pragma once

#include <vector>

#include "Resources.h"

namespace qk1000 {

struct MenuEntryRecord {
  qk::cNarrow text;  // 16 characters
  uint8_t id = 0;
  qk::cAddress link;
};

class cMenuResource : public qk::cRawResource {
 public:
  static constexpr int kMaxEntries = 9;
  explicit cMenuResource(qk::IQueryResource* m) : cRawResource(m, qk::kFirstKinds.menu) {}
  bool Begin() override;
  bool References(qk::cBaseResource* other) override;
  void ReleaseReferences() override;

  // False when the labels (and three more characters once the menu holds
  // more than three entries) exceed 16 characters.
  bool SetMenuHeader(const qk::cNarrow& left, const qk::cNarrow& right);
  bool AddMenuEntry(const qk::cNarrow& text, int64_t id, bool mark);
  bool SetEntryText(int64_t id, const qk::cNarrow& text);
  qk::cNarrow GetEntryText(int64_t id) const;
  void MarkEntry(int64_t id);
  bool LinkMenuEntry(int64_t id, qk::cBaseResource* resource);
  bool UnlinkResource(qk::cBaseResource* resource);
  void ListEntries(std::vector<MenuEntryRecord>& out) const;
  qk::cNarrow GetHeaderText() const;
  int GetEntryCount() const;
  bool HasKey(int64_t id) const;
  bool HasLink(const qk::cAddress& address) const;

 private:
  // The byte position of the entry with that identifier, or 0.
  uint64_t EntryAt(int64_t id) const;
};

// Twelve fixed texts at 16 × i, padded to their widths, and the month
// names at 416 + 4m.
class cVIPStrings : public qk::cVIPStringsBase {
 public:
  explicit cVIPStrings(qk::IQueryResource* m) : cVIPStringsBase(m) {}
  bool BuildTexts() override;
};

}  // namespace qk1000
