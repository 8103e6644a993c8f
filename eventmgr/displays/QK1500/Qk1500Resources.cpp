#include "Qk1500Resources.h"

#include "Localization.h"
#include "Qk1500Names.h"
#include "Qk1500ResourceMgr.h"

namespace qk1500 {

using qk::cNarrow;

bool cVIPStrings::BuildTexts() {
  ResizeData(510);
  struct Slot {
    int width;
    bool centred;
  };
  static const Slot kSlots[9] = {{16, true}, {16, true}, {12, true}, {12, true}, {12, true},
                                 {12, true}, {16, false}, {10, true}, {10, true}};
  for (int i = 0; i < 9; ++i)
    Put(16ull * i, qk::PadText(qk::LocalizedText(kVipTexts[i]), kSlots[i].width, kSlots[i].centred));
  auto marked = [](const char* key) {
    cNarrow text = qk::LocalizedText(key);
    if (text.size() < 16) text += "#";
    return text;
  };
  for (int i = 0; i < 7; ++i) Put(160ull + 16ull * i, marked(kVipTexts2[i]));
  for (int m = 0; m < 12; ++m) Put(272ull + 16ull * m, marked(kMonths[m]));
  return true;
}

bool cFavoriteStrings::Begin() {
  if (content.length != 510) content.Resize(510);
  MarkDirty();
  return content.length == 510;
}

namespace {

bool Put(qk::cBaseResource& r, uint64_t offset, const void* bytes, uint64_t n) { return !n || r.WriteAt(offset, bytes, n); }

}  // namespace

bool cFavoriteStrings::BuildTexts() {
  ResizeData(510);
  if (content.length != 510) return false;
  for (int i = 0; i < 144; ++i) content.data[i] = ' ';
  const cNarrow title = qk::LocalizedText("IDS_FAVORITE");
  Put(*this, 0, title.data(), title.size());
  for (int i = 0; i < 4; ++i) {
    const uint8_t glyphs[2] = {static_cast<uint8_t>(0x10 + 2 * i), static_cast<uint8_t>(0x11 + 2 * i)};
    Put(*this, 16ull + 32ull * i, glyphs, 2);
    const cNarrow label = qk::LocalizedText(kFavorites[i]);
    Put(*this, 32ull + 32ull * i, label.data(), label.size());
  }
  return true;
}

bool cFavoriteStrings::SetFavorite(qk::cBaseResource& labels, int index, const cNarrow& text) {
  if (index < 0 || index > 3) return false;
  const uint8_t glyphs[2] = {static_cast<uint8_t>(0x10 + 2 * index), static_cast<uint8_t>(0x11 + 2 * index)};
  return Put(labels, 16ull + 32ull * index, glyphs, 2) && Put(labels, 32ull + 32ull * index, text.data(), text.size());
}

bool cFavoriteKeys::AttachFavorites(IResourceMgr* resources) {
  m_resources = resources;
  return resources != nullptr;
}

bool cFavoriteKeys::SetFavoriteKeyText(long keyCode, const cNarrow& text) {
  if (keyCode < 0x90038 || keyCode > 0x9003B) return true;
  if (!m_resources) return false;
  qk::cBaseResource* labels = m_resources->GetFavoriteStrings();
  if (!labels) return false;
  std::string label = text.substr(0, 15);
  label.resize(15, ' ');
  return cFavoriteStrings::SetFavorite(*labels, static_cast<int>(keyCode - 0x90038), cNarrow(label));
}

}  // namespace qk1500
