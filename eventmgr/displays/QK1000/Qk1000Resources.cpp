/*
 * Edits the menus as byte images and fills the block of fixed texts. A menu is started with Begin,
 * then given its header and entries; linking comes later, once the target has an address. Entries
 * are found again by the identifier stored in them, and the count in byte 16 decides how many are
 * looked at. Each link holds a reference on its target, which UnlinkResource and ReleaseReferences
 * give back.
 */
#include "Qk1000Resources.h"

#include <cstring>

#include "Localization.h"
#include "Qk1000Names.h"

namespace qk1000 {

using qk::cAddress;
using qk::cNarrow;

namespace {

// Padding to the full 16 characters makes a shorter text wipe out the rest of the one it replaces:
// a text of 5 characters gets 11 blanks.
cNarrow Slot16(const cNarrow& text) {
  std::string s = text.substr(0, 16);
  s.resize(16, ' ');
  return cNarrow(s);
}

}  // namespace

bool cMenuResource::Begin() {
  // A menu that already has 200 bytes is not resized here, so beginning again does not by itself
  // clear its entries.
  if (content.length != 200) content.Resize(200);
  MarkDirty();
  return content.length == 200;
}

int cMenuResource::GetEntryCount() const { return content.length < 20 ? 0 : content.data[16]; }

uint64_t cMenuResource::EntryAt(int64_t id) const {
  const int n = GetEntryCount();
  for (int k = 1; k <= n; ++k) {
    const uint64_t at = 20ull * k;
    if (at + 20 > content.length) break;
    // Identifiers are stored in one byte and compared by it. Entry 2, for example, starts at 40
    // and has its identifier at 56; of two equal ones the first is found. Position 0 is the
    // header, which leaves 0 free to mean not found.
    if (content.data[at + 16] == static_cast<uint8_t>(id)) return at;
  }
  return 0;
}

bool cMenuResource::SetMenuHeader(const cNarrow& left, const cNarrow& right) {
  // Judged by the entries present now: labels of 8 and 6 characters fit with three entries but not
  // with four, where 13 is the limit.
  const size_t extra = GetEntryCount() > 3 ? 3 : 0;
  if (left.size() + right.size() + extra > 16 || content.length < 16) return false;
  std::string header(16, ' ');
  header.replace(0, left.size(), left);
  header.replace(16 - right.size(), right.size(), right);
  return WriteAt(0, header.data(), 16);
}

bool cMenuResource::AddMenuEntry(const cNarrow& text, int64_t id, bool mark) {
  const int n = GetEntryCount();
  const uint64_t at = 20ull * (n + 1);
  // The ninth entry takes bytes 180 to 199; a tenth would start at 200 and is refused.
  if (content.length < 20 || at + 20 > content.length || at + 20 > 200) return false;
  uint8_t entry[20] = {};
  memcpy(entry, Slot16(text).data(), 16);
  entry[16] = static_cast<uint8_t>(id);
  // The link 255, 255 means that the entry leads nowhere.
  entry[17] = entry[18] = 255;
  const uint8_t count = static_cast<uint8_t>(n + 1);
  // The entry is written before the count, so a failed write does not leave a counted entry
  // without content.
  if (!WriteAt(at, entry, 20) || !WriteAt(16, &count, 1)) return false;
  if (mark) MarkEntry(id);
  return true;
}

// Overwrites the mark in the sixteenth character too, so a marked entry needs MarkEntry again;
// identifier and link stay.
bool cMenuResource::SetEntryText(int64_t id, const cNarrow& text) {
  const uint64_t at = EntryAt(id);
  return at && WriteAt(at, Slot16(text).data(), 16);
}

cNarrow cMenuResource::GetEntryText(int64_t id) const {
  const uint64_t at = EntryAt(id);
  return at ? cNarrow(std::string(reinterpret_cast<const char*>(content.data + at), 16)) : cNarrow();
}

// The mark takes the place of the sixteenth character, so 15 characters of a marked entry's text
// remain visible.
void cMenuResource::MarkEntry(int64_t id) {
  const uint64_t at = EntryAt(id);
  const uint8_t glyph = 3;
  if (at) WriteAt(at + 15, &glyph, 1);
}

// The resource has to be placed first, because its address is what the entry stores. The reference
// taken here is the one UnlinkResource releases.
bool cMenuResource::LinkMenuEntry(int64_t id, qk::cBaseResource* resource) {
  if (!resource || !resource->address.IsPresent()) return false;
  const uint64_t at = EntryAt(id);
  if (!at) return false;
  const uint8_t link[2] = {resource->address.sector, resource->address.offset};
  if (!WriteAt(at + 17, link, 2)) return false;
  resource->AddRef();
  MarkEntry(id);
  return true;
}

bool cMenuResource::UnlinkResource(qk::cBaseResource* resource) {
  if (!resource) return false;
  const int n = GetEntryCount();
  for (int k = 1; k <= n; ++k) {
    const uint64_t at = 20ull * k;
    if (at + 20 > content.length) break;
    if (content.data[at + 17] == resource->address.sector && content.data[at + 18] == resource->address.offset) {
      const uint8_t none[2] = {255, 255};
      WriteAt(at + 17, none, 2);
      uint8_t text[16];
      memcpy(text, content.data + at, 16);
      WriteAt(at, text, 16);
    }
  }
  // Comes last because the loop still reads the resource's address.
  resource->Release();
  return true;
}

void cMenuResource::ListEntries(std::vector<MenuEntryRecord>& out) const {
  const int n = GetEntryCount();
  for (int k = 1; k <= n; ++k) {
    const uint64_t at = 20ull * k;
    if (at + 20 > content.length) break;
    MenuEntryRecord r;
    r.text = cNarrow(std::string(reinterpret_cast<const char*>(content.data + at), 16));
    r.id = content.data[at + 16];
    r.link = cAddress(content.data[at + 17], content.data[at + 18]);
    out.push_back(r);
  }
}

cNarrow cMenuResource::GetHeaderText() const {
  return content.length < 20 ? cNarrow() : cNarrow(std::string(reinterpret_cast<const char*>(content.data), 16));
}

bool cMenuResource::HasKey(int64_t id) const { return EntryAt(id) != 0; }

bool cMenuResource::HasLink(const cAddress& address) const {
  std::vector<MenuEntryRecord> entries;
  ListEntries(entries);
  for (const MenuEntryRecord& e : entries)
    if (e.link.Equals(address)) return true;
  return false;
}

bool cMenuResource::References(qk::cBaseResource* other) {
  return other && other->kind == qk::kFirstKinds.menu && HasLink(other->address);
}

void cMenuResource::ReleaseReferences() {
  // Works on a copied list, since UnlinkResource changes the entries meanwhile. An address linked
  // from two entries is therefore looked up twice, once for each reference taken.
  std::vector<MenuEntryRecord> entries;
  ListEntries(entries);
  for (const MenuEntryRecord& e : entries) {
    if (!e.link.IsPresent() || !manager) continue;
    if (qk::cBaseResource* r = manager->FindResourceAt(e.link)) UnlinkResource(r);
  }
}

bool cVIPStrings::BuildTexts() {
  ResizeData(510);
  struct Slot {
    int width;
    bool centred;
  };
  static const Slot kSlots[12] = {{16, true}, {16, true}, {12, true}, {12, true}, {12, true}, {12, true},
                                  {12, true}, {12, true}, {16, false}, {16, true}, {10, true}, {10, true}};
  for (int i = 0; i < 12; ++i) {
    cNarrow text = qk::LocalizedText(kVipTexts[i]);
    // The arrow glyphs are added before the padding, so they stand next to the text and leave it
    // 14 of the 16 characters.
    if (i == 9) text = cNarrow(std::string(1, '\x05') + text + std::string(1, '\x06'));
    Put(16ull * i, qk::PadText(text, kSlots[i].width, kSlots[i].centred));
  }
  // The step of 4 leaves four bytes a name; the last one starts at 460.
  for (int m = 0; m < 12; ++m) Put(416ull + 4ull * m, qk::LocalizedText(kMonths[m]));
  return true;
}

}  // namespace qk1000
