/*
 * Builds and reads back the bytes of the display keyboards' flash resources, working on the
 * content inherited from cMemoryBloc. Commands and table entries hold a target's address as two
 * bytes, so a target needs its address before anything can point to it, and the methods that are
 * given the target itself count it with AddRef. ReleaseReferences decodes those addresses from the
 * bytes again, finds the resources through the manager and gives the counts back.
 */
#include "Resources.h"

#include <cstring>

#include "BinaryFile.h"

namespace qk {

// A code has meaning only together with its keyboard: 5 is a menu here but a bitmap on the second.
// Fields not set keep their defaults.
const KindCodes kFirstKinds = [] {
  KindCodes k;
  k.menu = 5;
  k.bitmap = 6;
  k.sequence = 8;
  k.flaggedValue = 1;
  return k;
}();
const KindCodes kSecondKinds = [] {
  KindCodes k;
  k.bitmap = 5;
  k.sequence = 7;
  k.textBitmap = 9;
  k.flaggedValue = 3;
  return k;
}();

// --- cBaseResource ---

bool cBaseResource::SetText(const cNarrow& text) {
  ResizeData(0);
  return AppendBytes(text.data(), text.size());
}

// Entry i lies at bytes 2i and 2i + 1, sector first: index 3 reads bytes 6 and 7. A negative index
// or a pair past the data's end gives a default cAddress.
cAddress cBaseResource::GetTableEntry(int index) const {
  const uint64_t at = 2ull * static_cast<uint64_t>(index);
  if (index < 0 || at + 2 > content.length) return cAddress();
  return cAddress(content.data[at], content.data[at + 1]);
}

cNarrow cBaseResource::Text() const {
  return content.length ? cNarrow(std::string(reinterpret_cast<const char*>(content.data), content.length))
                        : cNarrow();
}

// --- cRawResource ---

bool cRawResource::LoadFromFile(const wchar_t* path) {
  cBinaryFile file;
  if (!file.Open(path, kFileLoad, nullptr)) return false;
  cBuffer block;
  // A resource file larger than a sector could never be placed.
  const bool ok = block.ReadFrom(file, 0x10000) && block.length && AppendBytes(block);
  file.Close();
  return ok;
}

// --- cBitmapResource ---

bool cBitmapResource::LoadFromFile(const wchar_t* path) {
  name = ToNarrow(path);
  return cRawResource::LoadFromFile(path);
}

bool cBitmapResource::Write(cBinaryFile& file) {
  const uint32_t n = static_cast<uint32_t>(name.size() + 1);
  // n counts the terminator: a name of 5 characters is stored as the number 6 and 6 bytes,
  // followed by the block's own record. Read takes the parts in the same order.
  return file.Write(&n, 4) && file.Write(name.c_str(), n) && cMemoryBloc::Write(file);
}

bool cBitmapResource::Read(cBinaryFile& file) {
  uint32_t n = 0;
  if (!ReadWhole(file, &n, 4) || n > kMaxName) return false;
  char stored[kMaxName] = {};
  if (!ReadWhole(file, stored, n)) return false;
  // The name ends at its terminator: the stored one is not part of it.
  name.append(stored, strnlen(stored, n));
  return cMemoryBloc::Read(file);
}

// --- cKeyFeedBackPointerTable ---

bool cKeyFeedBackPointerTable::Begin() {
  if (content.length != 510) content.Resize(510);
  MarkDirty();
  return content.length == 510;
}

bool cKeyFeedBackPointerTable::SetTableEntry(int index, cBaseResource* sequence) {
  if (!sequence || !sequence->address.IsPresent() || index < 0 || index >= 255) return false;
  sequence->AddRef();
  const uint8_t bytes[2] = {sequence->address.sector, sequence->address.offset};
  return WriteAt(2ull * static_cast<uint64_t>(index), bytes, 2);
}

void cKeyFeedBackPointerTable::ReleaseReferences() {
  for (int i = 0; i < 255; ++i) {
    const cAddress a = GetTableEntry(i);
    // A 255 in either byte marks an entry without a target. A sequence entered at two indexes is
    // released twice, as SetTableEntry counted it twice.
    if (a.sector == 255 || a.offset == 255 || !manager) continue;
    if (cBaseResource* r = manager->FindResourceAt(a)) r->Release();
  }
}

// --- cCommandSequence ---

int cCommandSequence::CommandLength(uint8_t op) {
  switch (op) {
    case 0x00:
    case 0x01:
      return 1;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
      return 6;
    case 0x20:
    case 0x21:
      return 4;
    case 0x30:
    case 0x40:
    case 0x41:
    case 0x51:
    case 0x52:
      return 5;
    case 0x50:
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x80:
      return 3;
    default:
      return 0;
  }
}

bool cCommandSequence::End() {
  const uint8_t end = 0x00;
  return AppendBytes(&end, 1);
}

bool cCommandSequence::References(cBaseResource* other) {
  if (!other || (other->kind != m_kinds.string && other->kind != m_kinds.bitmap)) return false;
  bool found = false;
  Walk([&](const cAddress& a) { found = found || a.Equals(other->address); });
  return found;
}

void cCommandSequence::ReleaseReferences() {
  if (!manager) return;
  // An address that two commands point to is listed and released twice. The list is complete
  // before the first Release, so the walk doesn't depend on what a release changes.
  std::vector<cAddress> targets;
  Walk([&](const cAddress& a) { targets.push_back(a); });
  for (const cAddress& a : targets)
    if (cBaseResource* r = manager->FindResourceAt(a)) r->Release();
}

bool cCommandSequence::AppendStart(bool withMode, uint8_t value, uint8_t second) {
  if (withMode) {
    const uint8_t head[3] = {0x50, value, second};
    if (!AppendBytes(head, 3)) return false;
  }
  const uint8_t one = 0x01;
  return AppendBytes(&one, 1);
}

bool cCommandSequence::ClearHeaderByte() {
  const uint8_t zero = 0;
  return WriteAt(1, &zero, 1);
}

bool cCommandSequence::AppendDrawText(uint8_t x, uint8_t y, cBaseResource* text, int mode, int maxLength, int skip) {
  if (x > 96 || y > 41 || !text || !text->address.IsPresent()) return false;
  const uint8_t op = mode == 1 ? 0x11 : mode == 2 ? 0x12 : 0x10;
  uint8_t count = static_cast<uint8_t>(text->content.length);
  // A limit of 0 means the whole text, and one at or above the length changes nothing: 20 bytes
  // with limit 12 give 12, with limit 30 they give 20.
  if (maxLength != 0 && static_cast<uint64_t>(maxLength) < text->content.length) count = static_cast<uint8_t>(maxLength);
  const uint8_t bytes[6] = {op, x, y, text->address.sector, static_cast<uint8_t>(text->address.offset + skip), count};
  if (!AppendBytes(bytes, 6)) return false;
  // Counted only after the append succeeded, so a refused command leaves no reference that nothing
  // would release.
  text->AddRef();
  return true;
}

bool cCommandSequence::AppendDrawTextFlagged(uint8_t x, uint8_t y, cBaseResource* text) {
  if (x > 96 || y > 41 || !text || !text->address.IsPresent()) return false;
  // Byte 2 is the last byte of the 0x50 command, so AppendStart with its mode must have come
  // first. The value is 1 or 3, depending on the keyboard.
  if (!WriteAt(2, &m_kinds.flaggedValue, 1)) return false;
  const uint8_t bytes[6] = {0x13, x, y, text->address.sector, text->address.offset,
                            static_cast<uint8_t>(text->content.length)};
  if (!AppendBytes(bytes, 6)) return false;
  text->AddRef();
  return true;
}

bool cCommandSequence::AppendSpan(uint8_t left, uint8_t y, uint8_t right) {
  if (left > 101 || y > 41 || right > 101) return false;
  const uint8_t bytes[4] = {0x20, left, y, right};
  return AppendBytes(bytes, 4);
}

bool cCommandSequence::AppendDrawBitmap(uint8_t x, uint8_t y, cBaseResource* bitmap) {
  if (x > 88 || y > 22 || !bitmap || !bitmap->address.IsPresent()) return false;
  const uint8_t bytes[5] = {0x30, x, y, bitmap->address.sector, bitmap->address.offset};
  if (!AppendBytes(bytes, 5)) return false;
  bitmap->AddRef();
  return true;
}

bool cCommandSequence::AppendDrawBitmapAt(uint8_t x, uint8_t y, const cAddress& address) {
  if (address.sector == 255 || address.offset == 255) return false;
  const uint8_t bytes[5] = {0x30, x, y, address.sector, address.offset};
  return AppendBytes(bytes, 5);
}

bool cCommandSequence::AppendTextRows(uint8_t x, uint8_t y, int first, int rows, cBaseResource* text) {
  if (x > 96 || y > 41 || first < 1 || first > 4 || rows < 1 || rows > 4 || first > rows || !text ||
      !text->address.IsPresent() || content.length < 3)
    return false;
  // The fourth byte is the text's length in started units of 16 bytes: 40 bytes give 3. The fifth
  // packs two numbers: first 2 and rows 3 give 2 + 48 = 50. The block goes in at offset 3, between
  // the 0x50 command and the drawing commands, so the sequence must already begin with that
  // command.
  const uint8_t block[5] = {0x51, text->address.sector, text->address.offset,
                            static_cast<uint8_t>((text->content.length + 15) / 16),
                            static_cast<uint8_t>(first + 16 * rows)};
  if (!InsertBytes(3, block, 5)) return false;
  for (int r = 0; r < rows; ++r) {
    const uint8_t row[3] = {0x60, x, static_cast<uint8_t>(y + 10 * r)};
    if (!AppendBytes(row, 3)) return false;
  }
  text->AddRef();
  return true;
}

bool cCommandSequence::AppendScrollText(uint8_t x, uint8_t y, cBaseResource* text, int mode, int count) {
  if (x > 96 || y > 41 || !text || !text->address.IsPresent() || content.length < 3) return false;
  uint8_t n = static_cast<uint8_t>(text->content.length);
  if (count > 0 && static_cast<uint64_t>(count) < text->content.length) n = static_cast<uint8_t>(count);
  const uint8_t block[5] = {0x52, text->address.sector, text->address.offset, n, 0x11};
  if (!InsertBytes(3, block, 5)) return false;
  const uint8_t value = mode == 1 ? 2 : mode == 2 ? 4 : 1;
  const uint8_t scroll[4] = {0x21, x, y, value};
  if (!AppendBytes(scroll, 4)) return false;
  text->AddRef();
  return true;
}

// --- fixed screen texts ---

cNarrow PadText(const cNarrow& text, int width, bool centred) {
  const int d = width - static_cast<int>(text.size());
  if (d <= 0) return text;
  // Width 16 with 9 characters leaves d = 7: centred, 3 spaces in front and 4 behind.
  const int front = centred ? d / 2 : 0;
  cNarrow out(std::string(static_cast<size_t>(front), ' ') + text + std::string(static_cast<size_t>(d - front), ' '));
  out.SetCodePage(text.GetCodePage());
  return out;
}

bool cVIPStringsBase::Begin() {
  ResizeData(510);
  return content.length == 510;
}

bool cVIPStringsBase::Put(uint64_t offset, const cNarrow& text) {
  // An empty text counts as success and leaves the bytes at its place as they are.
  if (text.empty()) return true;
  return WriteAt(offset, text.data(), text.size());
}

}  // namespace qk
