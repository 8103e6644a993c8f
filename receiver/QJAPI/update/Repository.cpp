#include "Repository.h"

#include <cwchar>
#include <mutex>

#include "Blowfish.h"
#include "EngineLog.h"

namespace qj {

const wchar_t kEncryptionMarker[] = L"# Tarvello Encryption {418329LL-50183I295-13251325321-N79204M};";

namespace {

constexpr size_t kMarkerBytes = 128, kHeadBytes = 132, kCheckBytes = 8;
// This library's own version, as QJ_GetQJAPIVersion gives it.
const SoftwareVersion kOwnVersion{2, 0, 31};

// The folder is the updater's: while a package is read it may still be
// renamed, replaced or taken away.
constexpr DWORD kPackageShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

std::atomic<int> g_rule{1};
std::mutex g_listing;  // listings share the temporary file

ULONG ReadBe32(const BYTE* p) { return (ULONG(p[0]) << 24) | (ULONG(p[1]) << 16) | (ULONG(p[2]) << 8) | p[3]; }

// The description's key bytes and chaining start: the device-model cipher's
// setting, the first 45 bytes of the key text's UTF-16 LE form.
bool PackageCipher(tBlowfishContext* context, BlowfishBlock* start) {
  char key[BLOWFISH_KEY_TEXT_SIZE] = {};
  const ULONG length = BlowfishGetModelCipher(key, sizeof key, start);
  if (length == 0) return false;
  std::vector<BYTE> wide;
  for (ULONG i = 0; i < length; ++i) {
    wide.push_back(static_cast<BYTE>(key[i]));
    wide.push_back(0);
  }
  const size_t used = wide.size() < 45 ? wide.size() : 45;
  try {
    BlowfishInitialize(context, wide.data(), used);
  } catch (const BlowfishException&) {
    return false;
  }
  return true;
}

std::wstring Profile(const std::wstring& file, const wchar_t* section, const wchar_t* key, bool* found) {
  wchar_t value[256] = {};
  GetPrivateProfileStringW(section, key, L"\x01", value, 256, file.c_str());
  *found = wcscmp(value, L"\x01") != 0;
  return *found ? value : L"";
}

bool Hex(const std::wstring& file, const wchar_t* section, const wchar_t* key, LONG* out) {
  bool found = false;
  const std::wstring v = Profile(file, section, key, &found);
  if (found) *out = static_cast<LONG>(wcstoul(v.c_str(), nullptr, 16));
  return found;
}

void Decimal(const std::wstring& file, const wchar_t* section, const wchar_t* key, LONG* out) {
  bool found = false;
  const std::wstring v = Profile(file, section, key, &found);
  if (found) *out = static_cast<LONG>(wcstol(v.c_str(), nullptr, 10));
}

// "<family>_<number>_<release>_<build>.ini": false with fewer than four tokens.
bool ParseName(const std::wstring& name, FwVersion* out) {
  std::vector<std::wstring> tokens;
  size_t from = 0;
  for (;;) {
    const size_t at = name.find(L'_', from);
    tokens.push_back(name.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
    if (at == std::wstring::npos) break;
    from = at + 1;
  }
  if (tokens.size() < 4 || tokens[0].empty()) return false;
  FwVersion v;
  wcsncpy(v.prefix, tokens[0].c_str(), 3);
  v.prefix[tokens[0].size() < 3 ? tokens[0].size() : 3] = L'\0';
  v.kind = FamilyKindOf(v.prefix);
  v.number = static_cast<BYTE>(wcstoul(tokens[1].c_str(), nullptr, 16));
  v.revision = static_cast<BYTE>(wcstoul(tokens[2].c_str(), nullptr, 16));
  v.build = static_cast<USHORT>(wcstoul(tokens[3].c_str(), nullptr, 16));
  *out = v;
  return true;
}

// A "Location" that stays inside the firmware folder: relative, without "..".
bool InsideFolder(const std::wstring& location) {
  if (location.empty() || location[0] == L'\\' || location[0] == L'/') return false;
  if (location.size() > 1 && location[1] == L':') return false;
  size_t from = 0;
  for (;;) {
    const size_t at = location.find_first_of(L"\\/", from);
    if (location.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from) == L"..") return false;
    if (at == std::wstring::npos) return true;
    from = at + 1;
  }
}

}  // namespace

std::wstring SoftwareVersion::Text() const {
  wchar_t s[48];
  swprintf(s, 48, L"%d,%d,%d", static_cast<int>(major), static_cast<int>(minor), static_cast<int>(build));
  return s;
}

int Compare(const SoftwareVersion& a, const SoftwareVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.build != b.build) return a.build < b.build ? -1 : 1;
  return 0;
}

int Compare(const FwVersion& a, const FwVersion& b) {
  if (a.number != b.number) return a.number < b.number ? -1 : 1;
  if (a.revision != b.revision) return a.revision < b.revision ? -1 : 1;
  if (a.build != b.build) return a.build < b.build ? -1 : 1;
  return 0;
}

std::wstring FirmwarePackage::Description() const {
  wchar_t s[MAX_PATH + 128];
  swprintf(s, MAX_PATH + 128, L"Version[%ls], Size[%d], File[%ls], SWVersion[%ls]", version.Text().c_str(),
           static_cast<int>(image.size()), imagePath.c_str(), minSoftware.Text().c_str());
  return s;
}

void SetDefaultRule(int rule) { g_rule = rule; }
int DefaultRule() { return g_rule; }

bool ReadEncipheredFile(const BYTE* bytes, size_t size, std::vector<BYTE>* plain) {
  tBlowfishContext context;
  BlowfishBlock chain;
  if (!PackageCipher(&context, &chain)) return false;
  const size_t markerChars = wcslen(kEncryptionMarker) + 1;
  if (size < kMarkerBytes ||
      memcmp(bytes, kEncryptionMarker, markerChars * sizeof(wchar_t)) != 0) {
    LogInfo(L":: WARNING :: Encryption String not found, reading in clear");
    plain->assign(bytes, bytes + size);
    return true;
  }
  if (size < kHeadBytes + kCheckBytes) {
    LogError(L"Buffering error for the Blowfish algorithm");
    return false;
  }
  const ULONG length = bytes[128] | (bytes[129] << 8) | (bytes[130] << 16) | (ULONG(bytes[131]) << 24);
  const size_t cipherBytes = (static_cast<size_t>(length) + 7) / 8 * 8;
  if (size != cipherBytes + kHeadBytes + kCheckBytes || cipherBytes < length) {
    LogError(L"Buffering error for the Blowfish algorithm");
    return false;
  }
  std::vector<BYTE> out(cipherBytes + 1, 0);
  try {
    BlowfishDecryptCBC(&context, bytes + kHeadBytes, out.data(), cipherBytes, &chain);
  } catch (const BlowfishException&) {
    LogError(L"Buffering error for the Blowfish algorithm");
    return false;
  }
  BlowfishBlock check;
  BlowfishEncryptBlock(&check, &context, &chain);
  const BYTE* stored = bytes + kHeadBytes + cipherBytes;
  if (check.L != ReadBe32(stored) || check.R != ReadBe32(stored + 4)) {
    LogError(L"Decryption failed. Chain checks failed");
    return false;
  }
  out.resize(length);
  *plain = std::move(out);
  return true;
}

bool FSRepository::ReadPackage(const std::wstring& file, const FwVersion& named, FirmwarePackage* out) {
  const std::wstring path = folder_ + L"\\" + file;
  LogVerbose(L"Opening encrypted file :'%ls'.", path.c_str());
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, kPackageShare, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<BYTE> bytes;
  LARGE_INTEGER size = {};
  bool read = h != INVALID_HANDLE_VALUE && GetFileSizeEx(h, &size) && size.QuadPart < (64 << 20);
  if (read) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    read = bytes.empty() || (ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                             got == bytes.size());
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!read) {
    LogError(L"Meta file reading failed!");
    return false;
  }
  LogVerbose(L"Read %d bytes from file.", static_cast<int>(bytes.size()));
  std::vector<BYTE> plain;
  if (!ReadEncipheredFile(bytes.data(), bytes.size(), &plain)) {
    LogError(L"Decryption failed for metafile [%ls]", path.c_str());
    LogInfo(L"%ls file skipped. File decryption failed", file.c_str());
    return false;
  }
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp) || !temp[0]) {
    LogError(L"Could not locate the temporary file");
    return false;
  }
  std::wstring tempFolder = temp;
  if (tempFolder.back() == L'\\') tempFolder.pop_back();
  const std::wstring tempFile = tempFolder + L"\\DFUTempFile.ini";
  HANDLE t = CreateFileW(tempFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  const bool ok = t != INVALID_HANDLE_VALUE &&
                  (plain.empty() || WriteFile(t, plain.data(), static_cast<DWORD>(plain.size()), &written, nullptr)) &&
                  written == plain.size();
  if (t != INVALID_HANDLE_VALUE) CloseHandle(t);
  bool accepted = false;
  if (!ok) {
    LogError(L"Error on writing the temporary deciphered file");
  } else {
    FirmwarePackage p;
    p.version = named;
    LONG number = 0, release = 0, build = 0, hw = 0;
    bool found = false;
    const std::wstring location = Profile(tempFile, L"FirmwareData", L"Location", &found);
    bool family = false;
    const std::wstring dst = Profile(tempFile, L"FirmwareData", L"DstFamily", &family);
    const bool complete = Hex(tempFile, L"FirmwareData", L"FWNumber", &number) &&
                          Hex(tempFile, L"FirmwareData", L"FWRelease", &release) &&
                          Hex(tempFile, L"FirmwareData", L"FWBuild", &build) &&
                          Hex(tempFile, L"FirmwareData", L"HWRev", &hw) && found && family;
    if (!complete) {
      LogInfo(L"%ls file skipped. Required key missing", file.c_str());
    } else if (number != named.number) {
      LogInfo(L"Redundant check on FW Number version failed INI[%d] NAME[%d]", static_cast<int>(number), named.number);
    } else if (release != named.revision) {
      LogInfo(L"Redundant check on FW Release failed INI[%d] NAME[%d]", static_cast<int>(release), named.revision);
    } else if (build != named.build) {
      LogInfo(L"Redundant check on FW Build version failed INI[%d] NAME[%d]", static_cast<int>(build), named.build);
    } else if (dst.compare(0, 3, named.prefix) != 0 || dst.size() != wcslen(named.prefix)) {
      LogInfo(L"Redundant check on destination Device Family failed");
    } else if (!InsideFolder(location)) {
      // The image must lie in the firmware folder.
      LogInfo(L"%ls file skipped due to Location check.", file.c_str());
    } else {
      p.version.hwRevision = static_cast<USHORT>(hw);
      p.imagePath = (folder_ + L"\\" + location).substr(0, MAX_PATH);
      const wchar_t* req = L"MinimumRequirements";
      Decimal(tempFile, req, L"MinSWVersionMajor", &p.minSoftware.major);
      Decimal(tempFile, req, L"MinSWVersionMinor", &p.minSoftware.minor);
      Decimal(tempFile, req, L"MinSWVersionBuild", &p.minSoftware.build);
      Hex(tempFile, req, L"MinFWVersionNumber", &p.minFirmware.major);
      Hex(tempFile, req, L"MinFWVersionRelease", &p.minFirmware.minor);
      Hex(tempFile, req, L"MinFWVersionBuild", &p.minFirmware.build);
      Hex(tempFile, req, L"DowngradeAllowNumber", &p.downgradeLimit.major);
      Hex(tempFile, req, L"DowngradeAllowRelease", &p.downgradeLimit.minor);
      Hex(tempFile, req, L"DowngradeAllowBuild", &p.downgradeLimit.build);
      const wchar_t* over = L"FirmwareProtocolOverrides";
      const wchar_t* keys[6] = {L"MaxSinglePacketAttempts", L"MaxTimeRequiredForCRCInMS",
                                L"MaxTimeRequiredForUSBEnumInMS", L"PingDelayInMS", L"MaxDFUAckTimeInMS",
                                L"TotalAcceptableDelayInMS"};
      for (int i = 0; i < 6; ++i) {
        LONG v = 0;
        Decimal(tempFile, over, keys[i], &v);
        p.overrides[i] = static_cast<ULONG>(v);
      }
      *out = std::move(p);
      accepted = true;
    }
  }
  if (!DeleteFileW(tempFile.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
    LogInfo(L"WARNING: the temporary ini file could not be deleted");
  return accepted;
}

bool FSRepository::Accept(const FwVersion& device, const FirmwarePackage& p, const std::wstring& file) {
  if (device.hwRevision && p.version.hwRevision && device.hwRevision != p.version.hwRevision) {
    LogInfo(L"%ls file skipped due to HW Revision check.", file.c_str());
    return false;
  }
  if (p.minSoftware.Set() && Compare(kOwnVersion, p.minSoftware) < 0) {
    LogVerbose(L"%ls file skipped due to SW Version check.", file.c_str());
    return false;
  }
  const SoftwareVersion deviceVersion{device.number, device.revision, device.build};
  if (p.minFirmware.Set() && Compare(deviceVersion, p.minFirmware) < 0) {
    LogVerbose(L"%ls file skipped due to FW Version check.", file.c_str());
    return false;
  }
  if (DefaultRule() != 2) return true;
  if (!p.downgradeLimit.Set()) {
    LogVerbose(L"%ls file skipped due to Downgrade mode check.", file.c_str());
    return false;
  }
  if (Compare(deviceVersion, p.downgradeLimit) > 0) {
    LogVerbose(L"%ls file skipped due to Downgrade mode check (Device version too high).", file.c_str());
    return false;
  }
  return true;
}

std::vector<FirmwarePackage> FSRepository::List(const FwVersion& device) {
  std::lock_guard<std::mutex> one(g_listing);
  std::vector<FirmwarePackage> list;
  if (folder_.empty()) {
    LogError(L"Encrypted file path empty!");
    return list;
  }
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder_ + L"\\*.ini").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return list;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring file = found.cFileName;
    FwVersion named;
    if (!ParseName(file, &named)) {
      LogInfo(L"%ls file skipped. File name parsing error", file.c_str());
      continue;
    }
    if (wcscmp(named.prefix, device.prefix) != 0 || named.number != device.number) continue;
    FirmwarePackage p;
    if (ReadPackage(file, named, &p) && Accept(device, p, file)) list.push_back(std::move(p));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return list;
}

int FSRepository::FindFirmware(const FwVersion& device, FirmwarePackage* out, int rule) {
  if (rule == 0) rule = DefaultRule();
  if (rule != 1 && rule != 2) return 0;
  std::vector<FirmwarePackage> list = List(device);
  const FirmwarePackage* best = nullptr;
  FwVersion reference = device;
  for (const FirmwarePackage& p : list) {
    if (rule == 1) {
      if (Compare(p.version, reference) > 0) {
        best = &p;
        reference = p.version;
      }
    } else if (Compare(p.version, device) < 0 && (!best || Compare(p.version, reference) > 0)) {
      best = &p;
      reference = p.version;
    }
  }
  if (!best) return 0;
  *out = *best;
  return 1;
}

QJSTATUS FSRepository::ReadImage(FirmwarePackage* package) {
  HANDLE h = CreateFileW(package->imagePath.c_str(), GENERIC_READ, kPackageShare, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size = {};
  bool ok = h != INVALID_HANDLE_VALUE && GetFileSizeEx(h, &size) && size.QuadPart < (64 << 20);
  std::vector<BYTE> image;
  if (ok) {
    image.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ok = image.empty() ||
         (ReadFile(h, image.data(), static_cast<DWORD>(image.size()), &got, nullptr) && got == image.size());
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    LogError(L"Binary file %ls reading failed!", package->imagePath.c_str());
    return QJ_RESOURCE_ERROR;
  }
  LogVerbose(L"Read %d bytes from binary file %ls", static_cast<int>(image.size()), package->imagePath.c_str());
  package->image = std::move(image);
  return QJ_SUCCESS;
}

}  // namespace qj
