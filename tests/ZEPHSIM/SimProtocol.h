// What ZEPHSIM.exe, its port library, zephsimctl.exe and the tests share: the
// names of a world's pipes, the open handshake on a device pipe, and the
// small text helpers of the line protocol (README.md describes both).
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zephsim {

// A world name: letters, digits, '-' and '_', 1 to 40 characters. It is part
// of every pipe name of the world, so that worlds never meet.
inline bool ValidWorldName(const std::string& name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline std::wstring ControlPipeName(const std::string& world) {
  return L"\\\\.\\pipe\\ZEPHSIM_" + Wide(world) + L"_Control";
}

// The suffixes under which the driver layer and the receiver API open an
// interface path.
inline constexpr char kOpenSuffix[] = "\\ZEPHMNPR";
inline constexpr char kReceiverApiOpenSuffix[] = "\\QJAPI";
// The keyboard receiver driver's interface is opened below its path.
inline constexpr char kReceiverDriverOpenSuffix[] = "\\THidusbK";

// The device pipe of one interface path: the path, lower-cased, with its
// backslashes and question marks replaced, under the world's prefix.
inline std::wstring DevicePipeName(const std::string& world, const std::string& path) {
  std::wstring name = L"\\\\.\\pipe\\ZEPHSIM_" + Wide(world) + L"_";
  for (char c : path) {
    if (c == '\\' || c == '?' || c == '/')
      name += L'_';
    else
      name += static_cast<wchar_t>(tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// The first message an opener writes on a device pipe, and the server's
// answer: 0, or the system error the open fails with.
inline constexpr uint32_t kHelloMagic = 0x4D49535A;  // "ZSIM"
struct Hello {
  uint32_t magic;
  uint32_t processId;
  uint64_t handle;  // the opener's handle value, for handle notifications
};
static_assert(sizeof(Hello) == 16);
struct HelloAnswer {
  uint32_t magic;
  uint32_t error;
};
static_assert(sizeof(HelloAnswer) == 8);

// A request on a filter interface's pipe, and the world's first answer.
// The input bytes follow the request, the output bytes the answer. A request
// the world does not complete at once it completes later in the opener's
// own memory: the output at outAddress, then the OVERLAPPED record at
// overlappedAddress (InternalHigh, then Internal with the system error),
// then the event; a cancelled request it never touches again.
inline constexpr uint32_t kFilterMagic = 0x5446535A;  // "ZSFT"
enum FilterOp : uint32_t { kFilterIoctl = 1, kFilterCancel = 2 };
struct FilterRequest {
  uint32_t magic;
  uint32_t op;
  uint64_t id;
  uint32_t code;
  uint32_t outSize;
  uint64_t outAddress;
  uint64_t overlappedAddress;
  uint64_t event;     // the opener's event handle
  uint32_t threadId;  // a cancel ends the requests of this thread
  uint32_t inSize;
};
static_assert(sizeof(FilterRequest) == 56);
struct FilterAnswer {
  uint32_t magic;
  uint32_t error;    // of a request completed at once
  uint32_t bytes;    // output bytes that follow
  uint32_t pending;  // 1: completed later
};
static_assert(sizeof(FilterAnswer) == 16);
// The largest request or answer on a filter pipe.
inline constexpr uint32_t kFilterMaxData = 4096;

// Overlapped I/O on a pipe handle opened for it, ended early by `stop`
// (may be null) or after timeoutMs. Returns 0, or the system error:
// ERROR_OPERATION_ABORTED when stopped, ERROR_TIMEOUT when the time is up,
// ERROR_MORE_DATA (with *done filled) for a longer message.
inline DWORD PipeIo(HANDLE pipe, bool write, void* data, DWORD size, DWORD* done, HANDLE stop,
                    DWORD timeoutMs = INFINITE, HANDLE event = nullptr) {
  // A caller's own event saves making one for each operation. ReadFile and
  // WriteFile reset it themselves when they begin.
  OVERLAPPED ov = {};
  ov.hEvent = event ? event : CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return GetLastError();
  *done = 0;
  BOOL ok = write ? WriteFile(pipe, data, size, nullptr, &ov) : ReadFile(pipe, data, size, nullptr, &ov);
  DWORD error = ok ? 0 : GetLastError();
  if (error == ERROR_IO_PENDING) {
    HANDLE waits[2] = {ov.hEvent, stop};
    const DWORD w = WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeoutMs);
    if (w != WAIT_OBJECT_0) {
      CancelIo(pipe);
      GetOverlappedResult(pipe, &ov, done, TRUE);
      if (!event) CloseHandle(ov.hEvent);
      return w == WAIT_TIMEOUT ? ERROR_TIMEOUT : ERROR_OPERATION_ABORTED;
    }
    error = 0;
  }
  if (error == 0 || error == ERROR_MORE_DATA) {
    if (!GetOverlappedResult(pipe, &ov, done, FALSE)) error = GetLastError();
  }
  if (!event) CloseHandle(ov.hEvent);
  return error;
}

// Longest report of a collection, as HID reads deliver at most.
inline constexpr size_t kMaxReport = 128;
// Longest request line.
inline constexpr size_t kMaxLine = 4096;

inline std::string HexOf(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}
inline std::string HexOf(const std::vector<uint8_t>& bytes) { return HexOf(bytes.data(), bytes.size()); }

// Hex text to bytes: pairs of digits, optionally separated by spaces, ':' or
// '-'. False on anything else or an odd digit count.
inline bool ParseHex(const std::string& text, std::vector<uint8_t>* out) {
  out->clear();
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c == ' ' || c == ':' || c == '-') {
      if (high >= 0) return false;
      continue;
    } else
      return false;
    if (high < 0)
      high = v;
    else {
      out->push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return high < 0;
}

// A number in C notation (decimal, 0x hex); false unless the whole text is one.
inline bool ParseNumber(const std::string& text, unsigned long long* out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = strtoull(text.c_str(), &end, 0);
  if (errno != 0 || !end || *end != '\0') return false;
  *out = v;
  return true;
}

// A number in C notation with an optional '-', of at most 31 bits.
inline bool ParseSigned(const std::string& text, long long* out) {
  unsigned long long magnitude = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!ParseNumber(negative ? text.substr(1) : text, &magnitude) || magnitude > 0x7FFFFFFF) return false;
  *out = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > i) out.push_back(line.substr(i, end - i));
    i = end;
  }
  return out;
}

// The line after its first n words, without surrounding blanks.
inline std::string Rest(const std::string& line, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string rest = line.substr(i);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  return rest;
}

// The value of "key=value" among the words of a line; empty when absent.
inline std::string Field(const std::string& line, const std::string& key) {
  for (const std::string& w : Words(line))
    if (w.size() > key.size() && w.compare(0, key.size(), key) == 0 && w[key.size()] == '=')
      return w.substr(key.size() + 1);
  return std::string();
}

}  // namespace zephsim
