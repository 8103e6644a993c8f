// The binary file of the cache and resource files: open flags of the usual
// class-library form, and the world-access descriptor of shared files.
#pragma once

#include <windows.h>

#include <cstdint>

#include "StdStr.h"

namespace qk {

// Open flags.
constexpr UINT kFileRead = 0x0000, kFileWrite = 0x0001, kFileReadWrite = 0x0002;
constexpr UINT kFileShareExclusive = 0x0010, kFileShareDenyWrite = 0x0020, kFileShareDenyRead = 0x0030,
               kFileShareDenyNone = 0x0040;
constexpr UINT kFileNoInherit = 0x0080, kFileCreate = 0x1000, kFileNoTruncate = 0x2000, kFileText = 0x4000,
               kFileBinary = 0x8000;
constexpr UINT kFileNoBuffering = 0x10000, kFileWriteThrough = 0x20000, kFileRandomAccess = 0x40000,
               kFileSequentialScan = 0x80000;
// Loading and saving.
constexpr UINT kFileLoad = kFileRead | kFileBinary;                  // 0x8000
constexpr UINT kFileSave = kFileCreate | kFileWrite | kFileBinary;  // 0x9001

// Every user of the machine may read, replace and delete a file made with it.
inline constexpr wchar_t kWorldAccessDescriptor[] = L"D:(A;OICI;GA;;;WD)";

class cBinaryFile {
 public:
  cBinaryFile() = default;
  cBinaryFile(const cBinaryFile&) = delete;
  cBinaryFile& operator=(const cBinaryFile&) = delete;

  virtual CStdStr<wchar_t> GetName() const { return m_name; }
  // False for an empty path, the text-mode flag or a file already open;
  // a failed platform call leaves the object closed with the path stored.
  virtual bool Open(const wchar_t* path, UINT flags, SECURITY_ATTRIBUTES* security);
  // Open with the world-access descriptor.
  virtual bool OpenShared(const wchar_t* path, UINT flags);
  // The bytes read; 0 on failure, for no buffer, no count or no file.
  virtual uint32_t Read(void* buffer, uint32_t count);
  // True when all bytes were written.
  virtual bool Write(const void* buffer, uint32_t count);
  // True when what was written is on the disk.
  bool Flush();
  virtual void Close();
  virtual ~cBinaryFile();

  bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  CStdStr<wchar_t> m_name;
};

// One little-endian field of a record, read whole or not at all.
template <class T>
bool Put(cBinaryFile& file, T value) {
  return file.Write(&value, sizeof value);
}
template <class T>
bool Get(cBinaryFile& file, T& value) {
  return file.Read(&value, sizeof value) == sizeof value;
}

}  // namespace qk
