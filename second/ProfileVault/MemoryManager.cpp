// The shared device state: the per-serial mutex and mapping, the control
// block's clients, and the cache file the block's image comes from.
#include "MemoryManager.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FileSave.h"

namespace {

// The current user's SID as text; empty when the token cannot be read.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  DWORD size = 0;
  // This first call only asks for the size, since a SID varies in length; the second one fills the
  // buffer.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size ? size : 1);
  std::wstring text;
  if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      // ConvertSidToStringSidW allocates the text, which the caller must release with LocalFree.
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

// The names carry no "Global\" prefix, so only the user's own session
// reaches the objects: all access for the current user and SYSTEM, not for
// everyone.
std::string AccessListSddl() {
  const std::wstring user = CurrentUserSid();
  // Without a user there is no access list, and CreateDeviceMutex then returns null rather than
  // create the mutex with default rights.
  if (user.empty()) return "";
  // A SID in text form is plain ASCII, so narrowing it character by character loses nothing.
  return "D:(A;OICI;GA;;;" + std::string(user.begin(), user.end()) + ")(A;OICI;GA;;;SY)";
}

using ConvertFn = BOOL(WINAPI*)(LPCSTR, DWORD, PSECURITY_DESCRIPTOR*, PULONG);

// Creates the mutex of this serial or opens the existing one; CreateMutexW does either. The caller
// does not own it yet and must still wait for it.
HANDLE CreateDeviceMutex(const char* serial) {
  HMODULE advapi = LoadLibraryW(L"advapi32.dll");
  if (!advapi) return nullptr;
  auto convert =
      reinterpret_cast<ConvertFn>(reinterpret_cast<void*>(
      GetProcAddress(advapi, "ConvertStringSecurityDescriptorToSecurityDescriptorA")));
  HANDLE mutex = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const std::string sddl = AccessListSddl();
  if (convert && !sddl.empty() && convert(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, sd, FALSE};
    mutex = CreateMutexW(&sa, FALSE, SharedMutexName(serial).c_str());
    LocalFree(sd);
  }
  FreeLibrary(advapi);
  return mutex;
}

// The mapping's explicit access list: all access for the current user and
// SYSTEM, no inheritance.
HANDLE CreateDeviceMapping(const char* serial, bool* created, DWORD* error) {
  *error = 0;
  HANDLE token = nullptr;
  // The access entries below point to the SID inside this buffer, so it has to live until the
  // access list is built.
  std::vector<BYTE> user;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size ? size : 1);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
    CloseHandle(token);
  }
  BYTE systemSid[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof systemSid;
  if (user.empty() || !CreateWellKnownSid(WinLocalSystemSid, nullptr, systemSid, &systemSize)) {
    *error = GetLastError();
    return nullptr;
  }
  EXPLICIT_ACCESSW entries[2] = {};
  PSID sids[2] = {reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, systemSid};
  for (int i = 0; i < 2; ++i) {
    entries[i].grfAccessPermissions = 0x1FFFFF;
    entries[i].grfAccessMode = SET_ACCESS;
    entries[i].grfInheritance = NO_INHERITANCE;
    entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[i].Trustee.TrusteeType = i == 0 ? TRUSTEE_IS_USER : TRUSTEE_IS_WELL_KNOWN_GROUP;
    entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
  }
  PACL acl = nullptr;
  if (const DWORD e = SetEntriesInAclW(2, entries, nullptr, &acl); e != ERROR_SUCCESS) {
    *error = e;
    return nullptr;
  }
  // An absolute descriptor only points to the access list, so acl may be freed only after the
  // mapping is created.
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
  SECURITY_ATTRIBUTES sa = {sizeof sa, &sd, FALSE};
  // A new mapping and an existing one both return a handle, and only the last error tells them
  // apart. It is cleared so that an old value cannot pass for ERROR_ALREADY_EXISTS, and read
  // before LocalFree can change it.
  SetLastError(0);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, kSharedBlockSize,
                                      SharedMappingName(serial).c_str());
  *error = GetLastError();
  *created = mapping && *error != ERROR_ALREADY_EXISTS;
  LocalFree(acl);
  if (mapping) *error = 0;
  return mapping;
}

}  // namespace

// The name depends on the serial alone, so the programs of one session that use the same mouse
// meet at the same mutex, and SharedMappingName does the same for the block.
std::wstring SharedMutexName(const char* serial) {
  wchar_t name[64];
  swprintf(name, 64, L"QVVM_PMM_MTX_%hs", serial);
  return name;
}

std::wstring SharedMappingName(const char* serial) {
  wchar_t name[64];
  swprintf(name, 64, L"QVVM_PMM_SM_%hs", serial);
  return name;
}

CProfileMemoryManager::CProfileMemoryManager(QD_DUID duid) : m_duid(duid) {}

CProfileMemoryManager::~CProfileMemoryManager() {
  if (m_pState) {
    // Only the last client hands the mouse back: closing one program keeps
    // the RAM profile another one chose.
    if (Lock()) {
      if (--m_pState->clients <= 0) {
        m_pState->clients = 0;
        ActivateHardwareProfile();
      }
      // Saves what is still unsaved while the lock is held and the block is mapped; after
      // CloseSharedState the image is out of reach.
      if (m_pState->cacheDirty) CacheWriteToFile();
      Unlock();
    }
    CloseSharedState();
  }
  m_pDevice.reset();
  if (m_hMutex) CloseHandle(m_hMutex);
}

// Creates what is missing and can be called again. The serial must be read before the mutex, whose
// name contains it. If a query fails, the device object is dropped so that the next call starts
// afresh.
int CProfileMemoryManager::EnsureDevice() {
  if (!m_pDevice) {
    m_pDevice.reset(new (std::nothrow) CProfileDevice(m_duid));
    if (!m_pDevice) return PMM_ERROR_COULD_NOT_CREATE_PROFILE_DEVICE;
    if (const int error = m_pDevice->GetDeviceType(&IsLensa09, &IsMarbeck, &HasProfileButton)) {
      m_pDevice.reset();
      return error;
    }
    if (const int error = m_pDevice->GetSerial(m_serial)) {
      m_pDevice.reset();
      return error;
    }
  }
  if (!m_hMutex) {
    m_hMutex = CreateDeviceMutex(m_serial);
    if (!m_hMutex) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  }
  return 0;
}

bool CProfileMemoryManager::Lock() {
  if (!m_hMutex) return false;
  const DWORD r = WaitForSingleObject(m_hMutex, INFINITE);
  // An abandoned mutex belongs to the caller as well: its last owner ended without releasing it.
  // Treating that as failure would leave it held with no Unlock to follow.
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void CProfileMemoryManager::Unlock() {
  if (m_hMutex) ReleaseMutex(m_hMutex);
}

// m_pState and m_cache point into the mapped view, so they are cleared together with it. The
// client count is not touched; the destructor lowers it beforehand.
void CProfileMemoryManager::CloseSharedState() {
  if (m_base) UnmapViewOfFile(m_base);
  if (m_hMapping) CloseHandle(m_hMapping);
  m_base = nullptr;
  m_pState = nullptr;
  m_cache = nullptr;
  m_hMapping = nullptr;
}

// To be called with the lock held, because several programs may set up the block at once. The
// first client loads the image from the file, and later ones find cacheLoaded set and use what is
// there.
int CProfileMemoryManager::OpenSharedState() {
  if (m_pState) return 0;
  bool created = false;
  DWORD error = 0;
  m_hMapping = CreateDeviceMapping(m_serial, &created, &error);
  if (!m_hMapping) return error ? static_cast<int>(error) : PMM_ERROR_SYSCALL_FAILED;
  m_base = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_WRITE, 0, 0, kSharedBlockSize));
  if (!m_base) {
    error = GetLastError();
    CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    return error ? static_cast<int>(error) : PMM_ERROR_SYSCALL_FAILED;
  }
  // The block starts with its total size in 4 bytes, followed by the cache image and then the
  // control block.
  m_cache = m_base + 4;
  m_pState = reinterpret_cast<tSharedState*>(m_base + 4 + kCacheImageSize);
  // A block that already existed but has no clients is a leftover, kept alive by a handle still
  // open. It is cleared like a new one, so the cache is loaded from the file again.
  if (created || m_pState->clients == 0) memset(m_base, 0, kSharedBlockSize);
  const int total = static_cast<int>(kSharedBlockSize);
  memcpy(m_base, &total, 4);
  m_pState->size = static_cast<int>(kControlBlockSize);
  const ULONG imageSize = kCacheImageSize;
  memcpy(m_cache + 4, &imageSize, 4);
  if (const int e = BuildCachePath()) {
    // Nobody is counted for this mapping: it is closed again.
    CloseSharedState();
    return e;
  }
  // Counted only after the last step that can fail, so that each count is matched by one
  // destructor.
  ++m_pState->clients;
  if (!m_pState->cacheLoaded) {
    if (ReadCacheFile() != 0) ResetCache();
    m_pState->cacheLoaded = 1;
  }
  return 0;
}

// Only the address of the device changes. Mutex, mapping and cache file stay, as they are bound to
// the serial.
void CProfileMemoryManager::SwitchDuid(QD_DUID duid) {
  m_duid = duid;
  if (m_pDevice) m_pDevice->Retarget(duid);
}

int CProfileMemoryManager::GetLinkStatus(QD_DUID duid) {
  if (!m_pState) return PMM_ERROR_NOT_INITIALIZED;
  if (!m_pState->Online) return PML_LINKLOSS;
  const DWORD r = WaitForSingleObject(m_hMutex, 0);
  // Whoever holds the mutex is taken to be talking to the mouse, so the link counts as connected
  // without waiting or disturbing the transfer with a ping.
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return PML_CONNECTED;
  const int ping = m_pDevice ? m_pDevice->Ping(duid) : PMM_DEVICE_OFFLINE;
  ReleaseMutex(m_hMutex);
  return ping == PMM_DEVICE_OFFLINE ? PML_LINKLOSS : PML_CONNECTED;
}

int CProfileMemoryManager::BuildCachePath() {
  wchar_t folder[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return PMM_ERROR_COULD_NOT_GET_APPLICATION_DIRECTORY;
  std::wstring path = folder;
  for (const wchar_t* part : {L"\\TarvShrd", L"\\Velmaris II", L"\\Profile Vault"}) {
    path += part;
    // The result is not checked because the call also fails when the folder already exists, the
    // usual case.
    CreateDirectoryW(path.c_str(), nullptr);
  }
  if (_snwprintf(m_cacheFile, sizeof m_cacheFile / sizeof m_cacheFile[0], L"%s\\%hs.memorycache", path.c_str(),
                 m_serial) < 0)
    return PMM_ERROR_COULD_NOT_GET_APPLICATION_DIRECTORY;
  // _snwprintf writes no terminator when the text fills the buffer exactly, so the last character
  // is set to 0.
  m_cacheFile[sizeof m_cacheFile / sizeof m_cacheFile[0] - 1] = 0;
  return 0;
}

// Reads straight into the shared image and returns 0 only for a complete file that passes the
// checks. After another result the image may be half filled, and OpenSharedState replaces it
// through ResetCache.
int CProfileMemoryManager::ReadCacheFile() {
  // Another process's save may replace the file meanwhile (filesave): the
  // read goes on with the file it opened.
  HANDLE file = CreateFileW(m_cacheFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return PMM_ERROR_CACHE_OPEN_FAILED;
  DWORD read = 0;
  const BOOL ok = ReadFile(file, m_cache, kCacheImageSize, &read, nullptr);
  CloseHandle(file);
  ULONG magic = 0, size = 0;
  memcpy(&magic, m_cache, 4);
  memcpy(&size, m_cache + 4, 4);
  if (magic == kCacheMagic && size == kCacheImageSize) {
    m_pState->cacheDirty = 0;
    if (!ok || read != kCacheImageSize) return PMM_ERROR_CACHE_READ_FAILED;
    // Every length and sector number is used as it stands: a file that
    // does not hold together is rebuilt from the mouse.
    return CacheImageSound(*Cache(), Geometry()) ? 0 : PMM_ERROR_CACHE_READ_FAILED;
  }
  magic = kCacheMagic;
  size = kCacheImageSize;
  memcpy(m_cache, &magic, 4);
  memcpy(m_cache + 4, &size, 4);
  return PMM_ERROR_CACHE_READ_FAILED;
}

// An image of zeros marks each sector as not valid and each slot and overspill record as empty,
// and directoryMerged is 0 again. It is marked unsaved so that the next save replaces the unusable
// file.
void CProfileMemoryManager::ResetCache() {
  memset(m_cache, 0, kCacheImageSize);
  const ULONG header[2] = {kCacheMagic, kCacheImageSize};
  memcpy(m_cache, header, sizeof header);
  m_pState->cacheDirty = 1;
}

int CProfileMemoryManager::CacheWriteToFile() {
  // Replaced whole (filesave): a crash part-way, or another program holding
  // the file, leaves the previous cache intact. A save that did not happen
  // leaves the image marked unsaved, so that the next change saves it.
  const ULONG header[2] = {kCacheMagic, kCacheImageSize};
  memcpy(m_cache, header, sizeof header);
  if (!filesave::SaveWhole(m_cacheFile, m_cache, kCacheImageSize, L"pmc")) return PMM_ERROR_CACHE_CREATE_FAILED;
  m_pState->cacheDirty = 0;
  return 0;
}
