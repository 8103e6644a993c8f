// The native utility code that the reconnection utility and its host program
// compile in: the exception family, registry access, paths, file version
// information, the utility's log writer, session notifications and the
// operating-system check. All texts are wide.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tarvello::Native {

// A message and a 32-bit HRESULT; thrown and caught by value.
class Exception {
 public:
  Exception(std::wstring message, HRESULT code) : message_(std::move(message)), code_(code) {}
  virtual ~Exception() = default;
  const std::wstring& Message() const { return message_; }
  HRESULT Code() const { return code_; }

 private:
  std::wstring message_;
  HRESULT code_;
};

class SystemException : public Exception {
 public:
  using Exception::Exception;
};

// The thread's last Windows error: its system text followed by
// "(code=0x%08X)", or an empty message when the system has no text.
class Win32Exception : public SystemException {
 public:
  Win32Exception();
  explicit Win32Exception(DWORD error);
};

class DesignByContractException : public Exception {
 public:
  using Exception::Exception;
};

// A violated condition: the condition's text, code 0.
class PreconditionException : public DesignByContractException {
 public:
  explicit PreconditionException(std::wstring condition) : DesignByContractException(std::move(condition), 0) {}
};

// Raises PreconditionException with the text when the condition is false.
void Require(bool condition, const wchar_t* text);

// ---- Registry: failures only by result, never raised.

// No key open.
inline HKEY NoKey() { return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(-1)); }

// One value, owned: its REG_ type and its bytes.
class RegistryValue {
 public:
  DWORD Type() const { return type_; }
  const std::vector<BYTE>& Data() const { return data_; }
  DWORD Size() const { return static_cast<DWORD>(data_.size()); }
  void Clear() {
    type_ = 0;
    data_.clear();
  }
  void Set(DWORD type, std::vector<BYTE> data) {
    type_ = type;
    data_ = std::move(data);
  }
  // The first four bytes, little-endian (big-endian for REG_DWORD_BIG_ENDIAN);
  // a shorter value gives its bytes alone, nothing beyond them is read.
  DWORD GetDword() const;

 private:
  DWORD type_ = 0;
  std::vector<BYTE> data_;
};

HKEY OpenRegistryKey(HKEY root, const std::wstring& subKey, REGSAM access);
HKEY CreateRegistryKey(HKEY root, const std::wstring& subKey, REGSAM access, const wchar_t* keyClass, DWORD options,
                       SECURITY_ATTRIBUTES* security, DWORD* disposition);
bool RegistryKeyExists(HKEY root, const std::wstring& subKey);
// A predefined root or no key: true, nothing closed. Else the key is closed
// and becomes NoKey().
bool CloseRegistryKey(HKEY& key);
// An empty name reads the key's default value.
bool ReadRegistryValue(HKEY key, const std::wstring& name, RegistryValue& value);
// REG_SZ, REG_EXPAND_SZ (not expanded) and REG_LINK only; the text is left
// as it was otherwise.
bool ReadRegistryString(HKEY key, const std::wstring& name, std::wstring& text);
bool WriteRegistryDword(HKEY key, const std::wstring& name, DWORD value);

// ---- Paths (up to 260 characters).

// The module's full file name (the process's program for none); raises
// Win32Exception when the system call fails.
std::wstring GetModuleFilePath(HMODULE module);
std::wstring GetDirectoryPart(const std::wstring& path);
// Split and put together again; runs of backslashes become one, except at
// the very start, which keeps at most two (a network path).
std::wstring NormalizePath(const std::wstring& path);
// The path as a folder ending in one backslash.
std::wstring AddTrailingBackslash(const std::wstring& path);

// ---- File version information.
class FileVersionInfo {
 public:
  // An empty name is the process's program; raises Win32Exception when the
  // file has no version resource or it cannot be read.
  explicit FileVersionInfo(const std::wstring& fileName = {});
  // "\StringFileInfo\<language><code page>\<name>" of the first
  // translation; empty when missing.
  std::wstring GetString(const std::wstring& name) const;

 private:
  std::vector<BYTE> block_;
  const VS_FIXEDFILEINFO* fixed_ = nullptr;
  const WORD* translations_ = nullptr;
  UINT translationCount_ = 0;
};

// ---- The log writer: one line "[<%#c time>] : message" appended to the
// file and sent to the debugger; never fails visibly.
void WriteLogLine(const std::wstring& logFilePath, const std::wstring& message);

// ---- Session and system.
BOOL RegisterSessionNotification(HWND window, bool allSessions);
BOOL UnregisterSessionNotification(HWND window);
bool IsWindowsVista();

// ---- Locking: the device manager's recursive critical section.
class ISynchObject {
 public:
  virtual ~ISynchObject() = default;
  // The time-out is ignored; the lock is always taken.
  virtual bool Lock(DWORD timeoutMs = INFINITE) = 0;
  virtual void Unlock() = 0;
};

class LCriticalSection : public ISynchObject {
 public:
  LCriticalSection() { InitializeCriticalSection(&section_); }
  ~LCriticalSection() override { DeleteCriticalSection(&section_); }
  LCriticalSection(const LCriticalSection&) = delete;
  LCriticalSection& operator=(const LCriticalSection&) = delete;
  bool Lock(DWORD) override {
    EnterCriticalSection(&section_);
    return true;
  }
  void Unlock() override { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

// Holds a lock for its scope.
class SynchLock {
 public:
  explicit SynchLock(ISynchObject& object) : object_(object) { object_.Lock(INFINITE); }
  ~SynchLock() { object_.Unlock(); }
  SynchLock(const SynchLock&) = delete;
  SynchLock& operator=(const SynchLock&) = delete;

 private:
  ISynchObject& object_;
};

}  // namespace Tarvello::Native
