// The small value types every part of the display libraries shares: the
// memory address of a block, the byte buffer, the menu identifier
// generator, and the narrow texts that carry their code page.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "StdStr.h"

namespace qk {

class cBinaryFile;

// Records written to and read from the cache file.
class ISerialize {
 public:
  virtual bool Read(cBinaryFile& file) = 0;
  virtual bool Write(cBinaryFile& file) = 0;

 protected:
  ~ISerialize() = default;
};

class IDebugDump {
 public:
  virtual void DebugDump() const {}

 protected:
  ~IDebugDump() = default;
};

// A sector and a word offset inside it; 255/255 is "no address".
class cAddress {
 public:
  cAddress() = default;
  cAddress(uint8_t s, uint8_t o) : sector(s), offset(o) {}
  cAddress(const cAddress&) = default;
  cAddress& operator=(const cAddress&) = default;
  virtual ~cAddress() { sector = offset = 255; }
  virtual void Copy(const cAddress& other) {
    sector = other.sector;
    offset = other.offset;
  }
  virtual bool Equals(const cAddress& other) const { return sector == other.sector && offset == other.offset; }
  virtual bool IsNotAbove(const cAddress& other) const { return sector <= other.sector && offset <= other.offset; }
  bool IsPresent() const { return sector != 255 && offset != 255; }

  uint8_t sector = 255;
  uint8_t offset = 255;
};

// Bytes on the C heap; the block always holds at least `length` bytes.
class cBuffer {
 public:
  cBuffer() = default;
  explicit cBuffer(uint64_t n);
  cBuffer(const cBuffer&) = delete;
  cBuffer& operator=(const cBuffer&) = delete;
  virtual ~cBuffer();
  // Copies other's bytes in when this buffer is at least as long, cutting
  // it to other's length; a shorter buffer stays as it is.
  virtual void Assign(const cBuffer& other);
  // Growing reallocates (zeroed, old bytes kept; empty when memory runs
  // out), shrinking only lowers the length.
  virtual void Resize(uint64_t n);

  bool Append(const void* bytes, uint64_t n);
  bool Append(const cBuffer& other) { return Append(other.data, other.length); }
  // One buffer record: a 32-bit length, then the bytes. A length of 0 keeps
  // the buffer; a length above `limit` is refused before anything is
  // allocated; a failed or short read leaves the buffer empty.
  bool ReadFrom(cBinaryFile& file, uint32_t limit = 0xFFFFFFFFu);
  void Reset(uint64_t n);
  bool Insert(const void* bytes, uint64_t position, uint64_t n);
  void Free();

  uint8_t* data = nullptr;
  uint64_t length = 0;
};

// Identifiers of menu items, 0 to 256; the state is the library's own.
class cIDGenerator : public ISerialize {
 public:
  static constexpr int kFlags = 257;
  int Allocate();
  // Hands an identifier back once no live menu item holds it, so that
  // replaced menus do not use the table up; others are ignored.
  void Release(int64_t id);
  bool Write(cBinaryFile& file) override;
  // Takes only a stored limit of 255 (the table has 257 entries), flags of
  // 0 or 1 and a highest identifier the table can hold.
  bool Read(cBinaryFile& file) override;
  static int Highest();
  // Nothing handed out, as at the library's start.
  static void Restart();

  int32_t limit = 255;
};

// Narrow texts are CStdStr<char>, whose code page travels with them. A
// text pointer below 0x10000 (not null) names a string resource of the
// library and is loaded first.
using cNarrow = CStdStr<char>;
cNarrow ToNarrow(const wchar_t* text, UINT codePage = CP_ACP);
// The same without best-fit substitutes: a character the code page lacks
// becomes "?".
cNarrow ToNarrowExact(const wchar_t* text, UINT codePage);
CStdStr<wchar_t> ToWide(const cNarrow& text);
// Appends a narrow text in the system code page to a wide one.
void AppendNarrow(CStdStr<wchar_t>& to, const char* text);
// printf-style formatting: 2048 characters first, a larger buffer on each
// of up to six attempts while the output does not fit.
cNarrow FormatText(const char* format, ...);
// Upper case with the current locale.
cNarrow Upper(const cNarrow& text);
// Lower-case comparison with the current locale, character by character.
bool EqualsIgnoringCase(const cNarrow& a, const cNarrow& b);

// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, no reflection, no
// final XOR; the length is taken modulo 65536, and no bytes give 0.
uint16_t ComputeCrc16(const uint8_t* bytes, uint64_t length);

// Reads exactly n bytes; a short read counts as a failure.
bool ReadWhole(cBinaryFile& file, void* buffer, uint32_t n);

}  // namespace qk
