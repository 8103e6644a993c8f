/*
 * Implements the byte buffer, the menu identifier table and the text helpers of the display
 * libraries. A cBuffer owns one heap block and replaces it when it grows, so a pointer taken from
 * its data must not be kept across a growing call. The identifier table is one state shared by all
 * cIDGenerator objects, while the limit belongs to the object; nothing here locks that state.
 */
#include "LcdTypes.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <cwctype>

#include "BinaryFile.h"

namespace qk {

namespace {

// The generator's state is shared by the whole library.
struct IdState {
  uint8_t flags[cIDGenerator::kFlags] = {};
  int32_t highest = -1;
};
IdState& Ids() {
  static IdState state;
  return state;
}

uint8_t* Zeroed(uint64_t n) { return n ? static_cast<uint8_t*>(calloc(static_cast<size_t>(n), 1)) : nullptr; }

}  // namespace

cBuffer::cBuffer(uint64_t n) : data(Zeroed(n)), length(data ? n : 0) {}

cBuffer::~cBuffer() { Free(); }

void cBuffer::Free() {
  free(data);
  data = nullptr;
  length = 0;
}

// The length also serves as the capacity: a 10-byte buffer cut to 4 bytes later refuses 6, though
// its block could hold them.
void cBuffer::Assign(const cBuffer& other) {
  if (&other == this || length < other.length) return;
  length = other.length;
  if (other.length) memcpy(data, other.data, static_cast<size_t>(other.length));
}

void cBuffer::Resize(uint64_t n) {
  if (n <= length) {
    length = n;
    return;
  }
  uint8_t* grown = Zeroed(n);
  if (!grown) {
    Free();
    return;
  }
  if (length) memcpy(grown, data, static_cast<size_t>(length));
  free(data);
  data = grown;
  length = n;
}

// Null bytes append n zeros, since the grown part comes zeroed. A false result also means that the
// old content is gone.
bool cBuffer::Append(const void* bytes, uint64_t n) {
  if (!n) return true;
  const uint64_t old = length;
  if (!data) {
    Reset(n);
    if (!data) return false;
  } else {
    Resize(length + n);
    if (!data) return false;
  }
  if (bytes) memcpy(data + old, bytes, static_cast<size_t>(n));
  return true;
}

bool cBuffer::ReadFrom(cBinaryFile& file, uint32_t limit) {
  uint32_t n = 0;
  if (!ReadWhole(file, &n, sizeof n)) return false;
  if (!n) return true;
  if (n > limit) {
    Free();
    return false;
  }
  uint8_t* fresh = Zeroed(n);
  if (!fresh || !ReadWhole(file, fresh, n)) {
    free(fresh);
    Free();
    return false;
  }
  free(data);
  data = fresh;
  length = n;
  return true;
}

void cBuffer::Reset(uint64_t n) {
  Free();
  data = Zeroed(n);
  length = data ? n : 0;
}

// Opens a gap of n bytes, left zero when bytes is null: 2 bytes at position 3 of 5 keep the first
// 3, move the last 2 to position 5 and give length 7. An empty buffer is refused, and a failure
// keeps the content, unlike in Append.
bool cBuffer::Insert(const void* bytes, uint64_t position, uint64_t n) {
  if (!length || position > length) return false;
  uint8_t* grown = Zeroed(length + n);
  if (!grown) return false;
  memcpy(grown, data, static_cast<size_t>(position));
  if (bytes && n) memcpy(grown + position, bytes, static_cast<size_t>(n));
  memcpy(grown + position + n, data + position, static_cast<size_t>(length - position));
  free(data);
  data = grown;
  length += n;
  return true;
}

// Fresh numbers go first: with limit 255 a highest of 255 still passes the test and gives 256.
// Only from then on are released numbers used again, the lowest free one from 0 to 255, or -1 when
// there is none.
int cIDGenerator::Allocate() {
  IdState& s = Ids();
  if (s.highest <= limit) {
    ++s.highest;
    s.flags[s.highest] = 1;
    return s.highest;
  }
  for (int id = 0; id <= limit; ++id)
    if (!s.flags[id]) {
      s.flags[id] = 1;
      return id;
    }
  return -1;
}

void cIDGenerator::Release(int64_t id) {
  if (id >= 0 && id < kFlags) Ids().flags[id] = 0;
}

int cIDGenerator::Highest() { return Ids().highest; }

void cIDGenerator::Restart() { Ids() = IdState(); }

bool cIDGenerator::Write(cBinaryFile& file) {
  IdState& s = Ids();
  return file.Write(&s.highest, 4) && file.Write(&limit, 4) && file.Write(s.flags, static_cast<uint32_t>(limit + 1));
}

bool cIDGenerator::Read(cBinaryFile& file) {
  int32_t highest = 0, stored = 0;
  uint8_t flags[kFlags] = {};
  if (!ReadWhole(file, &highest, 4) || !ReadWhole(file, &stored, 4)) return false;
  if (stored != 255 || highest < -1 || highest >= kFlags) return false;
  if (!ReadWhole(file, flags, static_cast<uint32_t>(stored + 1))) return false;
  for (int i = 0; i <= stored; ++i)
    if (flags[i] > 1) return false;
  // The shared state changes only from here on, so a refused file leaves the identifiers in use as
  // they were.
  IdState& s = Ids();
  s.highest = highest;
  limit = stored;
  memcpy(s.flags, flags, sizeof flags);
  // The 257th identifier has no flag in the file; it was handed out when
  // the highest one passed the limit.
  s.flags[kFlags - 1] = highest == kFlags - 1;
  return true;
}

namespace {

// The module this code is part of: the display library.
HMODULE OwnModule() {
  HMODULE module = nullptr;
  // This function's own address finds the library and not the host program. The reference count is
  // not raised, so the handle must not be given to FreeLibrary.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

}  // namespace

cNarrow ToNarrowExact(const wchar_t* text, UINT codePage) {
  cNarrow out;
  out.SetCodePage(codePage);
  if (!text || !*text) return out;
  // The count includes the terminating null: 1 is an empty text, 0 a failure, and the null is cut
  // off again below.
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, "?", nullptr);
  if (n <= 1) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, -1, out.data(), n, "?", nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

cNarrow ToNarrow(const wchar_t* text, UINT codePage) {
  cNarrow out;
  out.SetCodePage(codePage);
  std::wstring loaded;
  if (text && reinterpret_cast<uintptr_t>(text) < 0x10000) {
    const wchar_t* resource = nullptr;
    // A buffer size of 0 makes LoadStringW hand out a pointer into the resource itself, which need
    // not end in a null; hence the copy by length.
    const int n = LoadStringW(OwnModule(), static_cast<UINT>(reinterpret_cast<uintptr_t>(text)),
                              reinterpret_cast<LPWSTR>(&resource), 0);
    loaded.assign(resource && n > 0 ? resource : L"", n > 0 ? static_cast<size_t>(n) : 0);
    text = loaded.c_str();
  }
  if (!text || !*text) return out;
  const int n = WideCharToMultiByte(codePage, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(codePage, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

CStdStr<wchar_t> ToWide(const cNarrow& text) { return CStdStr<wchar_t>(text.c_str(), text.GetCodePage()); }

void AppendNarrow(CStdStr<wchar_t>& to, const char* text) {
  if (text) to += CStdStr<wchar_t>(text, CP_ACP);
}

// The buffer grows from 2048 to 65536 characters and one is taken by the null, so a result has at
// most 65535; a longer or failing output gives an empty text.
cNarrow FormatText(const char* format, ...) {
  size_t size = 2048;
  for (int attempt = 0; attempt < 6; ++attempt, size *= 2) {
    std::string buffer(size, '\0');
    va_list args;
    // vsnprintf uses up the argument list, so each attempt starts it anew.
    va_start(args, format);
    const int n = vsnprintf(buffer.data(), size, format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < size) return cNarrow(buffer.substr(0, static_cast<size_t>(n)));
  }
  return cNarrow();
}

cNarrow Upper(const cNarrow& text) {
  cNarrow out = text;
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

bool EqualsIgnoringCase(const cNarrow& a, const cNarrow& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A single byte 0xFF turns 0xFFFF into 0x00FF, and eight shifts that never meet the top bit give
// 0xFF00. A length of 65536 counts as no bytes.
uint16_t ComputeCrc16(const uint8_t* bytes, uint64_t length) {
  const size_t n = static_cast<size_t>(length % 65536);
  if (!n || !bytes) return 0;
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Asking for 0 bytes fails too, so ReadFrom settles an empty record before it calls this.
bool ReadWhole(cBinaryFile& file, void* buffer, uint32_t n) { return n && file.Read(buffer, n) == n; }

}  // namespace qk
