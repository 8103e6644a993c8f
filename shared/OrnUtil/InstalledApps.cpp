#include "InstalledApps.h"

#include <exception>

#include "Launch.h"
#include "Registry.h"

using Str = CStdStr<wchar_t>;

namespace {

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// The unnamed value of a key, opened read-only (the 32-bit view too).
bool ReadDefault(HKEY root, const Str& path, Str& value) {
  value.Empty();
  CRegistry key;
  if (key.OpenKey(root, path, true) != ERROR_SUCCESS) return false;
  return key.ReadStringValue(L"", value) == 0;
}

struct Messenger {
  const Str& name;
  const wchar_t* key;
};

// In the order their names are listed.
const Messenger* Messengers(size_t& count) {
  static const Str yahoo(L"Yahoo! Messenger");
  static const Str msn(L"MSN Messenger");
  static const Str windows(L"Windows Messenger");
  static const Messenger clients[] = {
      {yahoo, L"SOFTWARE\\Classes\\ymsgr\\shell\\open\\command"},
      {msn, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msnmsgr.exe"},
      {windows, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msmsgs.exe"},
  };
  count = sizeof(clients) / sizeof(clients[0]);
  return clients;
}

}  // namespace

bool FindApplicationPath(const Str& name, Str& path, const Str& extension) {
  return ReadDefault(HKEY_LOCAL_MACHINE, Str(kAppPaths) + name + L"." + extension, path);
}

bool FindMostRecentProgIdPath(const Str& progId, Str& path) {
  path.Empty();
  Str versioned, classId;
  ReadDefault(HKEY_CLASSES_ROOT, progId + L"\\CurVer", versioned);
  if (versioned.IsEmpty()) return false;
  CRegistry key;
  if (key.OpenKey(HKEY_CLASSES_ROOT, versioned + L"\\CLSID", true) != ERROR_SUCCESS) return false;
  key.ReadStringValue(L"", classId);
  return ReadDefault(HKEY_CLASSES_ROOT, L"CLSID\\" + classId + L"\\LocalServer32", path);
}

int IsQJAppInstalled(Str& path) {
  try {
    Str command;
    if (!ReadDefault(HKEY_LOCAL_MACHINE, Str(kAppPaths) + L"QJCUHost.exe", command)) return 0;
    if (!isValidFile(command, true)) return 0;
    path = command;
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

int LaunchMessenger(const Str& name) {
  size_t count = 0;
  const Messenger* clients = Messengers(count);
  Str command;
  for (size_t i = 0; i < count; ++i)
    if (name == clients[i].name) ReadDefault(HKEY_LOCAL_MACHINE, clients[i].key, command);
  if (command.IsEmpty()) return 0;
  ExecuteProgram(command, SW_SHOWNORMAL, false, nullptr);
  return 1;
}

void GetAvailableMessengers(std::vector<Str>& list) {
  size_t count = 0;
  const Messenger* clients = Messengers(count);
  for (size_t i = 0; i < count; ++i) {
    try {
      Str command;
      if (ReadDefault(HKEY_LOCAL_MACHINE, clients[i].key, command) && isValidFile(command, true))
        list.push_back(clients[i].name);
    } catch (const std::exception&) {
      // counts as not installed
    }
  }
}
