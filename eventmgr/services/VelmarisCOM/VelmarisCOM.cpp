// The automation-server directory. One instance per process, counted by
// Construct and Destroy; a loader thread of its own reads the servers of the
// category once and publishes the complete lists under the one lock that
// also guards the count, the instance pointer and the entries' state.
#include "VelmarisCOM.h"

#include <comcat.h>
#include <objbase.h>
#include <wincrypt.h>

#include <list>
#include <memory>
#include <vector>

#include "MediaInterfaces.h"

namespace VelmarisCOMDir {

namespace {

// Servers of media and viewer applications implement this category.
const CATID kServerCategory = {0x280ccc1a, 0x8d6d, 0x423c, {0xbc, 0x8b, 0xc0, 0xaa, 0xe4, 0xb0, 0x3f, 0x02}};
const DWORD kServerContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
const DWORD kLoaderDelayMs = 500;
const ULONG kFetchBatch = 20;
const DWORD kValueNameChars = 260;

class DirectoryLock {
 public:
  DirectoryLock() { InitializeCriticalSection(&section_); }
  void Enter() { EnterCriticalSection(&section_); }
  void Leave() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

DirectoryLock& TheLock() {
  static DirectoryLock lock;
  return lock;
}

class Locked {
 public:
  Locked() { TheLock().Enter(); }
  ~Locked() { TheLock().Leave(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

// Apartments that Construct joined on this thread and Destroy leaves again;
// a thread already in another kind of apartment is left as it is.
thread_local LONG t_joinedApartments = 0;

// Doubly linked list in insertion order, its nodes allocated ten at a time.
class InterfaceList {
 public:
  struct Node {
    CInterface value;
    Node* prev = nullptr;
    Node* next = nullptr;
  };

  void AddTail(CInterface value) {
    if (blocks_.empty() || usedInLast_ == kBlock) {
      blocks_.push_back(std::make_unique<Node[]>(kBlock));
      usedInLast_ = 0;
    }
    Node* node = &blocks_.back()[usedInLast_++];
    node->value = std::move(value);
    node->prev = tail_;
    (tail_ ? tail_->next : head_) = node;
    tail_ = node;
  }
  Node* Head() const { return head_; }

 private:
  static const size_t kBlock = 10;
  std::vector<std::unique_ptr<Node[]>> blocks_;
  size_t usedInLast_ = 0;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (key_) RegCloseKey(key_);
  }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  bool Open(HKEY parent, const wchar_t* name) {
    return RegOpenKeyExW(parent, name, 0, KEY_READ, &key_) == ERROR_SUCCESS;
  }
  operator HKEY() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Value names in enumeration order, up to the first error.
std::vector<CStdStr<wchar_t>> ValueNames(HKEY key) {
  std::vector<CStdStr<wchar_t>> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[kValueNameChars];
    DWORD length = kValueNameChars;
    if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

CStdStr<wchar_t> Upper(CStdStr<wchar_t> text) {
  if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// The 16 bytes of the fixed digest of the system's peer check (MD5).
bool Digest(const std::string& bytes, BYTE (&digest)[16]) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
  HCRYPTHASH hash = 0;
  DWORD length = sizeof(digest);
  bool ok = CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
            CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
            CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == sizeof(digest);
  if (hash) CryptDestroyHash(hash);
  CryptReleaseContext(provider, 0);
  return ok;
}

std::string ThreadAnsi(const CStdStr<wchar_t>& text) {
  int size =
      WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_THREAD_ACP, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                        nullptr);
  return bytes;
}

}  // namespace

struct CVelmarisCOM::Directory {
  std::list<CServer> servers;  // stable addresses: entries point at them
  InterfaceList applications[kMediaInterfaceCount];
};

// The loader thread of a directory made by Construct, and what stops it.
struct CVelmarisCOM::Loader {
  HANDLE thread = nullptr;
  HANDLE stop = nullptr;
};

CVelmarisCOM* CVelmarisCOM::m_pInstance = nullptr;
LONG CVelmarisCOM::m_refCount = 0;

CVelmarisCOM::CVelmarisCOM() : m_directory(nullptr), m_loader(new Loader) {}

CVelmarisCOM::~CVelmarisCOM() {
  // The loader works on this instance: it ends (early, at its next batch)
  // before the lists go.
  if (m_loader->thread) {
    SetEvent(m_loader->stop);
    WaitForSingleObject(m_loader->thread, INFINITE);
    CloseHandle(m_loader->thread);
  }
  if (m_loader->stop) CloseHandle(m_loader->stop);
  delete m_loader;
  delete m_directory;
}

CVelmarisCOM* CVelmarisCOM::Construct() {
  if (SUCCEEDED(CoInitialize(nullptr))) ++t_joinedApartments;
  Locked lock;
  ++m_refCount;
  if (m_pInstance) return m_pInstance;
  m_pInstance = new CVelmarisCOM;
  m_pInstance->m_loader->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_pInstance->m_loader->stop)
    m_pInstance->m_loader->thread = CreateThread(nullptr, 0, LoaderThread, m_pInstance, 0, nullptr);
  return m_pInstance;
}

void CVelmarisCOM::Destroy() {
  CVelmarisCOM* last = nullptr;
  {
    Locked lock;
    if (m_refCount > 0 && --m_refCount == 0) {
      last = m_pInstance;
      m_pInstance = nullptr;
    }
  }
  // Outside the lock: the loader may be waiting for it to publish.
  delete last;
  if (t_joinedApartments > 0) {
    --t_joinedApartments;
    CoUninitialize();
  }
}

DWORD WINAPI CVelmarisCOM::LoaderThread(void* instance) {
  auto* self = static_cast<CVelmarisCOM*>(instance);
  if (WaitForSingleObject(self->m_loader->stop, kLoaderDelayMs) != WAIT_TIMEOUT) return 0;
  HRESULT joined = CoInitialize(nullptr);
  self->LoadTypeLibraries();
  if (SUCCEEDED(joined)) CoUninitialize();
  return 0;
}

HRESULT CVelmarisCOM::LoadTypeLibraries() {
  auto loaded = std::make_unique<Directory>();
  ICatInformation* categories = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_ALL, IID_ICatInformation,
                                reinterpret_cast<void**>(&categories));
  if (SUCCEEDED(hr)) {
    IEnumCLSID* classes = nullptr;
    hr = categories->EnumClassesOfCategories(1, const_cast<CATID*>(&kServerCategory), static_cast<ULONG>(-1), nullptr,
                                             &classes);
    if (SUCCEEDED(hr)) {
      HANDLE stop = m_loader->stop;
      do {
        CLSID batch[kFetchBatch];
        ULONG fetched = 0;
        hr = classes->Next(kFetchBatch, batch, &fetched);
        // A batch's classes count also when the fetch says it is the last.
        for (ULONG i = 0; i < fetched && i < kFetchBatch; ++i) {
          wchar_t text[40] = {};
          if (StringFromGUID2(batch[i], text, 40)) GetLibraryData(text, *loaded);
        }
      } while (hr == S_OK && !(stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0));
      classes->Release();
    }
    categories->Release();
  }
  Locked lock;
  if (!m_directory) m_directory = loaded.release();
  return hr;
}

bool CVelmarisCOM::GetLibraryData(const wchar_t* classIdText, Directory& into) {
  CLSID classId;
  if (FAILED(CLSIDFromString(const_cast<wchar_t*>(classIdText), &classId))) return false;
  // Every class found gets its record, usable registry data or not.
  into.servers.push_back(CServer{classId, false});
  CServer* server = &into.servers.back();

  RegKey clsidRoot, classKey, applicationsKey, objectsKey;
  if (!clsidRoot.Open(HKEY_CLASSES_ROOT, L"CLSID") || !classKey.Open(clsidRoot, classIdText) ||
      !applicationsKey.Open(classKey, L"Velmaris Applications"))
    return false;
  std::vector<CStdStr<wchar_t>> applications = ValueNames(applicationsKey);
  if (applications.empty() || !objectsKey.Open(classKey, L"Velmaris Objects")) return false;

  bool added = false;
  for (const CStdStr<wchar_t>& name : ValueNames(objectsKey)) {
    IID id;
    if (FAILED(IIDFromString(const_cast<wchar_t*>(name.c_str()), &id))) continue;
    for (int index = 0; index < kMediaInterfaceCount; ++index) {
      if (memcmp(&id, &MediaInterfaceId(index), sizeof(IID)) != 0) continue;
      for (const CStdStr<wchar_t>& application : applications)
        into.applications[index].AddTail(CInterface{Upper(application), server});
      added = true;
    }
  }
  return added;
}

HRESULT CVelmarisCOM::GetCOMInterface(CStdStr<wchar_t> application, int index, void** out) {
  if (out) *out = nullptr;
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kMediaInterfaceCount)) return E_FAIL;
  application = Upper(application);

  CInterface* entry = nullptr;
  GUID classId;
  bool authorized;
  {
    Locked lock;
    if (!m_directory) return E_FAIL;
    for (auto* node = m_directory->applications[index].Head(); node; node = node->next) {
      const CStdStr<wchar_t>& registered = node->value.application;
      if (!registered.empty() &&
          CompareStringOrdinal(registered.c_str(), static_cast<int>(registered.size()), application.c_str(),
                               static_cast<int>(application.size()), TRUE) == CSTR_EQUAL) {
        entry = &node->value;
        break;
      }
    }
    if (!entry) return E_FAIL;
    if (!out) return S_OK;
    classId = entry->server->classId;
    authorized = entry->server->authorized;
  }
  // The check creates an object of the class: not under the lock.
  if (!authorized) {
    bool accepted = IsAuthorized(classId);
    Locked lock;
    if (!accepted) {
      // This entry never matches again; other lists check the class anew.
      entry->application.clear();
      return E_FAIL;
    }
    entry->server->authorized = true;
  }
  return CoCreateInstance(classId, nullptr, kServerContext, MediaInterfaceId(index), out);
}

HRESULT CVelmarisCOM::COMInterfacePresent(CStdStr<wchar_t> application, int index) {
  return GetCOMInterface(std::move(application), index, nullptr);
}

bool CVelmarisCOM::IsLoaded() {
  Locked lock;
  return m_directory != nullptr;
}

POSITION CVelmarisCOM::GetHeadPosition(int index) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(kMediaInterfaceCount)) return nullptr;
  Locked lock;
  if (!m_directory) return nullptr;
  return reinterpret_cast<POSITION>(m_directory->applications[index].Head());
}

CInterface& CVelmarisCOM::GetNext(int, POSITION& position) {
  auto* node = reinterpret_cast<InterfaceList::Node*>(position);
  position = reinterpret_cast<POSITION>(node->next);
  return node->value;
}

bool CVelmarisCOM::IsAuthorized(const GUID& classId) {
  CStdStr<wchar_t> classText;
  FormatGuid(classId, classText);
  BYTE digest[16];
  if (!Digest(ThreadAnsi(classText), digest)) return false;
  GUID expectedId;
  static_assert(sizeof(expectedId) == sizeof(digest));
  memcpy(&expectedId, digest, sizeof(digest));  // little-endian groups, as the servers read it
  CStdStr<wchar_t> expected;
  FormatGuid(expectedId, expected);

  IVelmarisApp* app = nullptr;
  if (FAILED(CoCreateInstance(classId, nullptr, kServerContext, IID_IVelmarisApp, reinterpret_cast<void**>(&app))) ||
      !app)
    return false;
  BSTR answer = nullptr;
  HRESULT hr = app->get_AuthenticationCode(&answer);
  app->Release();
  bool accepted = false;
  if (SUCCEEDED(hr) && answer) {
    CStdStr<wchar_t> text(answer, SysStringLen(answer));
    if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    accepted = text.compare(expected) == 0;
  }
  SysFreeString(answer);
  return accepted;
}

void CVelmarisCOM::FormatGuid(const GUID& id, CStdStr<wchar_t>& text) {
  wchar_t buffer[40];
  swprintf(buffer, 40, L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", static_cast<unsigned long>(id.Data1),
           id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
           id.Data4[6], id.Data4[7]);
  text = buffer;
}

}  // namespace VelmarisCOMDir
