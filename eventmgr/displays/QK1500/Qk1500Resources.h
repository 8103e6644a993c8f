// The second display keyboard's own resource kinds: its built-in texts
// (sector 7), its favourite-key labels (sector 10), whose layouts its
// firmware reads, and the pictures of rendered texts.
#pragma once

#include "Resources.h"

namespace qk1500 {

class IResourceMgr;

// Three runs of 16-byte slots: the padded fixed texts from 0, the texts of
// the second table from 160 and the months from 272, each of these with a
// "#" behind when shorter than 16 characters.
class cVIPStrings : public qk::cVIPStringsBase {
 public:
  explicit cVIPStrings(qk::IQueryResource* m) : cVIPStringsBase(m) {}
  bool BuildTexts() override;
};

// The title at 0, then per favourite i its glyph pair at 16 + 32i and its
// label at 32 + 32i; bytes 0 to 143 are spaces underneath.
class cFavoriteStrings : public qk::cStringResource {
 public:
  explicit cFavoriteStrings(qk::IQueryResource* m) : cStringResource(m, qk::kSecondKinds.favorites) {}
  bool Begin() override;
  virtual bool BuildTexts();
  // Index 0 to 3; the text is written with its own length. Any resource
  // of these labels takes it (one loaded from the cache is a plain string).
  static bool SetFavorite(qk::cBaseResource& labels, int index, const qk::cNarrow& text);
  bool SetFavorite(int index, const qk::cNarrow& text) { return SetFavorite(*this, index, text); }
};

// The favourite keys 0x90038 to 0x9003B of the display-state manager.
class cFavoriteKeys {
 public:
  bool AttachFavorites(IResourceMgr* resources);
  // The label padded with spaces and cut to 15 characters; any other key
  // changes nothing.
  bool SetFavoriteKeyText(long keyCode, const qk::cNarrow& text);

 private:
  IResourceMgr* m_resources = nullptr;
};

class cTextBitmapResource : public qk::cBaseResource {
 public:
  explicit cTextBitmapResource(qk::IQueryResource* m) : cBaseResource(m, qk::kSecondKinds.textBitmap) {}
};

}  // namespace qk1500
