/*
 * Wraps one Win32 file handle: Open translates a class-library flag word into the arguments of
 * CreateFileW, Read and Write move bytes through the handle, and Close or the destructor gives it
 * back. INVALID_HANDLE_VALUE is the mark of a closed file, which the transfers test before they
 * touch the handle.
 */
#include "BinaryFile.h"

#include <sddl.h>

namespace qk {

bool cBinaryFile::Open(const wchar_t* path, UINT flags, SECURITY_ATTRIBUTES* security) {
  if (!path || !*path || (flags & kFileText) || IsOpen()) return false;
  m_name = path;
  static const DWORD kAccess[4] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
  // The low two bits choose the access. kFileSave (0x9001) gives index 1, writing, with no sharing
  // and CREATE_ALWAYS.
  const DWORD access = kAccess[flags & 3];
  const UINT share = flags & 0x70;
  const DWORD shareMode = share <= 0x10   ? 0
                          : share == 0x20 ? FILE_SHARE_READ
                          : share == 0x30 ? FILE_SHARE_WRITE
                                          : FILE_SHARE_READ | FILE_SHARE_WRITE;
  // A reader lets the file be replaced whole meanwhile (filesave): it goes
  // on reading what it opened.
  const DWORD readerShare = access == GENERIC_READ ? FILE_SHARE_DELETE : 0;
  // This writes into the caller's structure, whatever it held before.
  if (security) security->bInheritHandle = (flags & kFileNoInherit) ? FALSE : TRUE;
  const DWORD disposition = !(flags & kFileCreate)    ? OPEN_EXISTING
                            : (flags & kFileNoTruncate) ? OPEN_ALWAYS
                                                        : CREATE_ALWAYS;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (flags & kFileNoBuffering) attributes |= FILE_FLAG_NO_BUFFERING;
  if (flags & kFileWriteThrough) attributes |= FILE_FLAG_WRITE_THROUGH;
  if (flags & kFileRandomAccess) attributes |= FILE_FLAG_RANDOM_ACCESS;
  if (flags & kFileSequentialScan) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
  m_handle = CreateFileW(path, access, shareMode | readerShare, security, disposition, attributes, nullptr);
  return IsOpen();
}

bool cBinaryFile::OpenShared(const wchar_t* path, UINT flags) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kWorldAccessDescriptor, SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return false;
  // The descriptor takes effect only when the file is created; an existing file that is opened
  // keeps its own.
  SECURITY_ATTRIBUTES security = {sizeof security, descriptor, FALSE};
  const bool opened = Open(path, flags, &security);
  // The conversion allocated the descriptor, and it has to live until CreateFileW has returned.
  LocalFree(descriptor);
  return opened;
}

uint32_t cBinaryFile::Read(void* buffer, uint32_t count) {
  if (!buffer || !count || !IsOpen()) return 0;
  DWORD done = 0;
  if (!ReadFile(m_handle, buffer, count, &done, nullptr)) return 0;
  // At the end of the file this is less than asked for and no failure; Get compares the count for
  // that reason.
  return done;
}

bool cBinaryFile::Write(const void* buffer, uint32_t count) {
  if (!buffer || !count || !IsOpen()) return false;
  DWORD done = 0;
  return WriteFile(m_handle, buffer, count, &done, nullptr) && done == count;
}

bool cBinaryFile::Flush() { return IsOpen() && FlushFileBuffers(m_handle); }

void cBinaryFile::Close() {
  if (IsOpen()) CloseHandle(m_handle);
  // Resetting both members makes a second Close harmless and lets the object open another file.
  m_handle = INVALID_HANDLE_VALUE;
  m_name.clear();
}

cBinaryFile::~cBinaryFile() { Close(); }

}  // namespace qk
