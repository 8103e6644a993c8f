// The resources both display keyboards keep in their flash: blocks of the
// memory model that know their kind, their byte layout and the resources
// they point to. The kind codes differ between the keyboards (KindCodes).
#pragma once

#include <cstdint>

#include "MemoryModel.h"

namespace qk {

class cBaseResource;

// What a resource asks its manager: the resource at an address.
class IQueryResource {
 public:
  virtual cBaseResource* FindResourceAt(const cAddress& address) = 0;

 protected:
  ~IQueryResource() = default;
};

// The kind codes of one keyboard's resources (0: the keyboard has none).
struct KindCodes {
  int32_t rawFile = 1, raw = 2, vip = 3, string = 4, menu = 0, bitmap = 0, sequence = 0, textBitmap = 0;
  int32_t favorites = 4;
  // The value AppendDrawTextFlagged writes into the leading command.
  uint8_t flaggedValue = 1;
};
extern const KindCodes kFirstKinds, kSecondKinds;

class cBaseResource : public cMemoryBloc {
 public:
  cBaseResource(IQueryResource* manager, int32_t kindCode) : manager(manager) { kind = kindCode; }
  virtual bool Begin() { return true; }
  virtual bool End() { return true; }
  virtual bool References(cBaseResource* other) { return false; }
  virtual void ReleaseReferences() {}

  bool SetText(const cNarrow& text);
  cAddress GetTableEntry(int index) const;
  cNarrow Text() const;

  IQueryResource* manager;
};

class cStringResource : public cBaseResource {
 public:
  explicit cStringResource(IQueryResource* m, int32_t kindCode = 4) : cBaseResource(m, kindCode) {}
};

// A resource file is one counted block: 4 bytes n, then n bytes.
class cRawResource : public cBaseResource {
 public:
  cRawResource(IQueryResource* m, int32_t kindCode) : cBaseResource(m, kindCode) {}
  virtual bool LoadFromFile(const wchar_t* path);
};

// A bitmap file's bytes and the file's name; its cache record carries the
// name in front.
class cBitmapResource : public cRawResource {
 public:
  cBitmapResource(IQueryResource* m, int32_t kindCode) : cRawResource(m, kindCode) {}
  bool LoadFromFile(const wchar_t* path) override;
  bool Read(cBinaryFile& file) override;
  bool Write(cBinaryFile& file) override;
  static constexpr uint32_t kMaxName = MAX_PATH + 1;

  cNarrow name;
};

// 255 addresses of the key-feedback command sequences.
class cKeyFeedBackPointerTable : public cRawResource {
 public:
  explicit cKeyFeedBackPointerTable(IQueryResource* m) : cRawResource(m, 3) {}
  bool Begin() override;
  bool SetTableEntry(int index, cBaseResource* sequence);
  void ReleaseReferences() override;
};

// A sequence of display commands. A screen's begins with the three-byte
// command 0x50; walks start behind it, or at 0 when it is missing, and
// end at an unknown opcode or the data's end.
class cCommandSequence : public cBaseResource {
 public:
  cCommandSequence(IQueryResource* m, const KindCodes& kinds) : cBaseResource(m, kinds.sequence), m_kinds(kinds) {}
  bool End() override;
  bool References(cBaseResource* other) override;
  void ReleaseReferences() override;

  bool AppendStart(bool withMode, uint8_t value, uint8_t second = 0);
  bool ClearHeaderByte();
  bool AppendDrawText(uint8_t x, uint8_t y, cBaseResource* text, int mode, int maxLength = 0, int skip = 0);
  bool AppendDrawTextFlagged(uint8_t x, uint8_t y, cBaseResource* text);
  bool AppendSpan(uint8_t left, uint8_t y, uint8_t right);
  bool AppendDrawBitmap(uint8_t x, uint8_t y, cBaseResource* bitmap);
  bool AppendDrawBitmapAt(uint8_t x, uint8_t y, const cAddress& address);
  bool AppendTextRows(uint8_t x, uint8_t y, int first, int rows, cBaseResource* text);
  // `count`, when given and smaller than the text's length, is the count
  // of characters that scroll.
  bool AppendScrollText(uint8_t x, uint8_t y, cBaseResource* text, int mode, int count = 0);

  // Command lengths by opcode; 0 for an opcode outside the table.
  static int CommandLength(uint8_t opcode);
  // The addresses the commands of a walk point to, in order.
  template <class F>
  void Walk(F&& visit) const;

 private:
  const KindCodes& m_kinds;
};

// The padding of fixed screen texts: centred puts half the spaces in front
// (the odd one behind), left all behind; a longer text stays whole.
cNarrow PadText(const cNarrow& text, int width, bool centred);

// Fixed screen texts of a keyboard, filled by BuildTexts.
class cVIPStringsBase : public cBaseResource {
 public:
  explicit cVIPStringsBase(IQueryResource* m) : cBaseResource(m, 3) {}
  bool Begin() override;
  virtual bool BuildTexts() { return true; }

 protected:
  // A write that would pass the data's end is left out.
  bool Put(uint64_t offset, const cNarrow& text);
};

template <class F>
void cCommandSequence::Walk(F&& visit) const {
  const uint8_t* p = content.data;
  const uint64_t n = content.length;
  uint64_t at = n >= 3 && p[0] == 0x50 ? 3 : 0;
  while (at < n) {
    const uint8_t op = p[at];
    const int length = CommandLength(op);
    if (!length || at + length > n) break;
    if (op >= 0x10 && op <= 0x13 && length == 6) visit(cAddress(p[at + 3], p[at + 4]));
    if (op == 0x30) visit(cAddress(p[at + 3], p[at + 4]));
    if (op == 0x51 || op == 0x52) visit(cAddress(p[at + 1], p[at + 2]));
    at += static_cast<uint64_t>(length);
  }
}

}  // namespace qk
