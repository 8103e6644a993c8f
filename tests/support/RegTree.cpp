/*
 * Copies a registry key's subtree into memory and writes it back when the guard is destroyed. The
 * guard's constructor fills a tree of nodes through ReadTree; its destructor deletes whatever is
 * at the path by then and, if there was a snapshot, rebuilds it through WriteTree.
 * ProgIdRegistration relies on this by holding a guard as a member, so it has no cleanup of its
 * own.
 */
#include "RegTree.h"

#include <vector>

namespace zephtest {

struct RegKeyTreeGuard::Node {
  struct Value {
    std::wstring name;
    DWORD type;
    std::vector<BYTE> data;
  };
  std::wstring name;
  std::vector<Value> values;
  std::vector<Node> children;
};

static void ReadTree(HKEY key, RegKeyTreeGuard::Node& node) {
  DWORD maxName = 0, maxData = 0, maxSub = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxSub, nullptr, nullptr, &maxName, &maxData, nullptr,
                   nullptr);
  for (DWORD i = 0;; ++i) {
    // The reported maximum leaves out the terminating null, which the enumeration needs room for:
    // a longest name of 5 gives a buffer of 7.
    std::wstring name(maxName + 2, L'\0');
    std::vector<BYTE> data(maxData + 2);
    // Set anew on each pass, because the call replaces the capacities with the lengths it actually
    // stored.
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) break;
    name.resize(nameSize);
    data.resize(dataSize);
    node.values.push_back({name, type, data});
  }
  for (DWORD i = 0;; ++i) {
    std::wstring name(maxSub + 2, L'\0');
    DWORD nameSize = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    name.resize(nameSize);
    HKEY sub;
    if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    RegKeyTreeGuard::Node child;
    child.name = name;
    ReadTree(sub, child);
    RegCloseKey(sub);
    node.children.push_back(std::move(child));
  }
}

static void WriteTree(HKEY key, const RegKeyTreeGuard::Node& node) {
  for (const auto& value : node.values)
    RegSetValueExW(key, value.name.empty() ? nullptr : value.name.c_str(), 0, value.type, value.data.data(),
                   static_cast<DWORD>(value.data.size()));
  for (const auto& child : node.children) {
    HKEY sub;
    if (RegCreateKeyExW(key, child.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr) !=
        ERROR_SUCCESS)
      continue;
    WriteTree(sub, child);
    RegCloseKey(sub);
  }
}

RegKeyTreeGuard::RegKeyTreeGuard(HKEY root, const std::wstring& path) : root_(root), path_(path) {
  HKEY key;
  if (RegOpenKeyExW(root_, path_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  saved_ = std::make_unique<Node>();
  ReadTree(key, *saved_);
  RegCloseKey(key);
}

RegKeyTreeGuard::~RegKeyTreeGuard() {
  // Deleting comes first because WriteTree only adds and overwrites; values or subkeys made since
  // the snapshot would otherwise survive.
  RegDeleteTreeW(root_, path_.c_str());
  RegDeleteKeyW(root_, path_.c_str());
  if (!saved_) return;
  HKEY key;
  if (RegCreateKeyExW(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  WriteTree(key, *saved_);
  RegCloseKey(key);
}

bool RegKeyTreeGuard::Existed() const { return saved_ != nullptr; }

ProgIdRegistration::ProgIdRegistration(const wchar_t* progId, const wchar_t* classId)
    : guard_(HKEY_CLASSES_ROOT, progId) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (std::wstring(progId) + L"\\CLSID").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // The size is in bytes and counts the terminator: 38 characters give 78.
  ok_ = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(classId),
                       static_cast<DWORD>((wcslen(classId) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(key);
}

}  // namespace zephtest
