// Feature cache files byte for byte, built by the tests from the file
// format itself (not from the product's structures): a 28-byte header
// ("TFC" and a NUL, the 16-byte NUL-padded build, the total size, the record
// count) and records {size, feature id, flags, info word, payload}, all
// integers 32-bit little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephtest {

struct CacheRecord {
  uint32_t featureId = 0;
  uint32_t flags = 0;  // feature index in the low byte; 0x100 unknown, 0x200 hidden, 0x400 obsolete
  uint32_t info = 0xFFFF;
  std::string payload;
};

inline void PutUlong(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
inline std::string Ulongs(std::initializer_list<uint32_t> words) {
  std::string out;
  for (uint32_t w : words) PutUlong(&out, w);
  return out;
}

// One record's bytes, its size word 16 + the payload (or `size` when given).
inline std::string RecordBytes(const CacheRecord& r, int64_t size = -1) {
  std::string out;
  PutUlong(&out, size < 0 ? static_cast<uint32_t>(16 + r.payload.size()) : static_cast<uint32_t>(size));
  PutUlong(&out, r.featureId);
  PutUlong(&out, r.flags);
  PutUlong(&out, r.info);
  return out + r.payload;
}

// A header for `records` bytes of records, with the count and total size
// as given (-1: the true ones).
inline std::string CacheHeader(size_t recordBytes, uint32_t count, int64_t total = -1,
                               const std::string& build = "5.20.51", const std::string& magic = std::string("TFC\0", 4)) {
  std::string out = magic;
  std::string b = build;
  b.resize(16, '\0');
  out += b;
  PutUlong(&out, total < 0 ? static_cast<uint32_t>(28 + recordBytes) : static_cast<uint32_t>(total));
  PutUlong(&out, count);
  return out;
}

// A whole, sound file of these records.
inline std::string CacheFile(const std::vector<CacheRecord>& records, const std::string& build = "5.20.51") {
  std::string body;
  for (const CacheRecord& r : records) body += RecordBytes(r);
  return CacheHeader(body.size(), static_cast<uint32_t>(records.size()), -1, build) + body;
}

}  // namespace zephtest
