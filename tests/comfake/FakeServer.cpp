#include "FakeServer.h"

#include <comcat.h>
#include <objbase.h>
#include <wincrypt.h>

#include <cwctype>

#include "FakeServerConfig.h"

namespace zephtest {

namespace {

HKEY CreateKey(HKEY parent, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

void SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// A key whose value names are the given texts, each with empty text data.
void WriteNames(HKEY parent, const wchar_t* keyName, const std::vector<std::wstring>& names) {
  HKEY key = CreateKey(parent, keyName);
  if (!key) return;
  for (const auto& name : names) SetText(key, name.c_str(), L"");
  RegCloseKey(key);
}

}  // namespace

const wchar_t kServerCategory[] = L"{280CCC1A-8D6D-423C-BC8B-C0AAE4B03F02}";

std::wstring GuidText(const GUID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

GUID GuidFromText(const std::wstring& text) {
  GUID id{};
  CLSIDFromString(const_cast<wchar_t*>(text.c_str()), &id);
  return id;
}

std::wstring PeerCheckAnswer(const std::wstring& classId) {
  std::string lower;
  for (wchar_t c : classId) lower += static_cast<char>(std::towlower(c));
  BYTE digest[16] = {};
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  DWORD length = sizeof(digest);
  if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
      CryptHashData(hash, reinterpret_cast<const BYTE*>(lower.data()), static_cast<DWORD>(lower.size()), 0);
      CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
      CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
  }
  GUID answer;
  memcpy(&answer, digest, sizeof(answer));
  std::wstring text = GuidText(answer);
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

FakeServerLog::FakeServerLog() : path_(dir_.Path() + L"calls.log") {}

std::vector<std::string> FakeServerLog::Lines() const {
  std::vector<std::string> lines;
  std::string bytes = ReadFileBytes(path_);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

size_t FakeServerLog::Count(const std::string& part) const {
  size_t count = 0;
  for (const auto& line : Lines())
    if (line.find(part) != std::string::npos) ++count;
  return count;
}

void FakeServerLog::Clear() const { DeleteFileW(path_.c_str()); }

std::wstring FakeServer::Library() { return TestDir() + L"zephfakecom.dll"; }

FakeServerSpec OfficeServerSpec(const std::wstring& classId, const std::wstring& progId, const std::wstring& kind) {
  FakeServerSpec spec;
  spec.classId = classId;
  spec.name = progId;
  spec.progId = progId;
  spec.kind = kind;
  spec.applicationsKey = spec.objectsKey = spec.inCategory = false;
  return spec;
}

FakeServerSpec AudioEndpointsSpec(const std::wstring& friendlyName, DWORD endpoints) {
  FakeServerSpec spec = OfficeServerSpec(L"{BCDE0395-E52F-467C-8E3D-C4579291692E}", L"", zephfake::kAudioKind);
  spec.name = L"audio";
  spec.friendlyName = friendlyName;
  spec.endpoints = endpoints;
  return spec;
}

FakeServer::FakeServer(const FakeServerSpec& spec, const FakeServerLog& log)
    : category_(HKEY_CLASSES_ROOT, std::wstring(L"Component Categories\\") + kServerCategory),
      class_(HKEY_CLASSES_ROOT, L"CLSID\\" + spec.classId) {
  if (!spec.progId.empty()) {
    progId_.emplace(HKEY_CLASSES_ROOT, spec.progId);
    if (HKEY key = CreateKey(HKEY_CLASSES_ROOT, spec.progId + L"\\CLSID")) {
      SetText(key, nullptr, spec.classId);
      RegCloseKey(key);
    }
  }
  HKEY classKey = CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\" + spec.classId);
  if (!classKey) return;
  SetText(classKey, nullptr, L"Fake automation server " + spec.name);
  if (HKEY server = CreateKey(classKey, L"InprocServer32")) {
    SetText(server, nullptr, Library());
    SetText(server, L"ThreadingModel", L"Apartment");
    RegCloseKey(server);
  }
  if (spec.applicationsKey) WriteNames(classKey, L"Velmaris Applications", spec.applications);
  if (spec.objectsKey) WriteNames(classKey, L"Velmaris Objects", spec.objects);
  if (HKEY config = CreateKey(classKey, zephfake::kConfigKey)) {
    SetText(config, zephfake::kName, spec.name);
    SetText(config, zephfake::kLog, log.Path());
    if (!spec.answerFails) SetText(config, zephfake::kAnswer, spec.answer.value_or(PeerCheckAnswer(spec.classId)));
    if (spec.createResult) {
      DWORD code = static_cast<DWORD>(*spec.createResult);
      RegSetValueExW(config, zephfake::kCreateResult, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&code), sizeof(code));
    }
    if (spec.answersFor) {
      std::wstring list;
      for (const auto& id : *spec.answersFor) list += id + L'\0';
      list += L'\0';
      RegSetValueExW(config, zephfake::kInterfaces, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                     static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    }
    auto writeList = [&](const wchar_t* name, const std::vector<std::wstring>& items) {
      std::wstring list;
      for (const auto& item : items) list += item + L'\0';
      list += L'\0';
      RegSetValueExW(config, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                     static_cast<DWORD>(list.size() * sizeof(wchar_t)));
    };
    if (!spec.failCalls.empty()) writeList(zephfake::kFailCalls, spec.failCalls);
    if (spec.appPath) SetText(config, zephfake::kAppPath, *spec.appPath);
    if (!spec.friendlyName.empty()) SetText(config, zephfake::kFriendlyName, spec.friendlyName);
    if (!spec.library.empty()) writeList(zephfake::kLibrary, spec.library);
    if (spec.playlistContent) SetText(config, zephfake::kPlaylistContent, *spec.playlistContent);
    if (spec.playlistHint) SetText(config, zephfake::kPlaylistHint, *spec.playlistHint);
    if (spec.playlistTitle) SetText(config, zephfake::kPlaylistTitle, *spec.playlistTitle);
    if (!spec.kind.empty()) {
      SetText(config, zephfake::kKind, spec.kind);
      writeList(zephfake::kFailCalls, spec.failCalls);
      const DWORD values[] = {spec.document, spec.logReferences ? 1u : 0u};
      RegSetValueExW(config, zephfake::kDocument, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[0]), 4);
      RegSetValueExW(config, zephfake::kLogReferences, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[1]), 4);
      if (!spec.friendlyName.empty()) SetText(config, zephfake::kFriendlyName, spec.friendlyName);
      RegSetValueExW(config, zephfake::kEndpoints, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&spec.endpoints), 4);
    }
    RegCloseKey(config);
  }
  RegCloseKey(classKey);

  if (!spec.inCategory) return;
  ICatRegister* categories = nullptr;
  if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                              reinterpret_cast<void**>(&categories))))
    return;
  CATEGORYINFO info{};
  info.catid = GuidFromText(kServerCategory);
  info.lcid = 0x409;
  wcscpy(info.szDescription, L"Velmaris Objects");
  categories->RegisterCategories(1, &info);
  CLSID classId = GuidFromText(spec.classId);
  CATID category = info.catid;
  categories->RegisterClassImplCategories(classId, 1, &category);
  categories->Release();
}

FakeServer::~FakeServer() = default;

}  // namespace zephtest
