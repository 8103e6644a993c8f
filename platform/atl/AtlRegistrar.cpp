// The registrar: parses a registry script whole, then applies it.
#include "Atl.h"
#include "AtlInternal.h"

#include <cwctype>

namespace {

struct Token {
  std::wstring text;
  bool quoted = false;
};

bool IsWord(const Token& token, const wchar_t* word) {
  return !token.quoted && _wcsicmp(token.text.c_str(), word) == 0;
}

struct ScriptValue {
  std::wstring name;
  wchar_t type = L's';
  std::wstring data;
};

enum class Mark { None, NoRemove, ForceRemove, Delete };

struct ScriptKey {
  Mark mark = Mark::None;
  std::wstring name;
  bool hasDefault = false;
  ScriptValue defaultValue;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> children;
};

struct ScriptRoot {
  HKEY root = nullptr;
  std::vector<ScriptKey> keys;
};

bool Expand(const std::wstring& raw, const RegistrarReplacements& replacements, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != L'%') {
      out += raw[i];
      continue;
    }
    size_t end = raw.find(L'%', i + 1);
    if (end == std::wstring::npos) return false;
    if (end == i + 1) {
      out += L'%';
    } else {
      std::wstring name = raw.substr(i + 1, end - i - 1);
      const std::wstring* found = nullptr;
      for (const auto& [key, value] : replacements)
        if (_wcsicmp(key.c_str(), name.c_str()) == 0) found = &value;
      if (!found) return false;
      out += *found;
    }
    i = end;
  }
  return true;
}

bool Tokenize(const std::wstring& script, const RegistrarReplacements& replacements, std::vector<Token>& tokens) {
  size_t i = 0;
  while (i < script.size()) {
    if (std::iswspace(script[i])) {
      ++i;
      continue;
    }
    Token token;
    std::wstring raw;
    if (script[i] == L'\'') {
      token.quoted = true;
      for (++i;; ++i) {
        if (i >= script.size()) return false;
        if (script[i] == L'\'') {
          if (i + 1 < script.size() && script[i + 1] == L'\'') {
            raw += L'\'';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        raw += script[i];
      }
    } else {
      while (i < script.size() && !std::iswspace(script[i]) && script[i] != L'\'') raw += script[i++];
    }
    if (!Expand(raw, replacements, token.text)) return false;
    tokens.push_back(std::move(token));
  }
  return true;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  bool Parse(std::vector<ScriptRoot>& roots) {
    while (pos_ < tokens_.size()) {
      ScriptRoot root;
      if (!RootKey(tokens_[pos_++], root.root)) return false;
      if (!Expect(L"{") || !Items(root.keys, nullptr)) return false;
      roots.push_back(std::move(root));
    }
    return true;
  }

 private:
  static bool RootKey(const Token& token, HKEY& root) {
    static const struct {
      const wchar_t* name;
      HKEY key;
    } kRoots[] = {{L"HKCR", HKEY_CLASSES_ROOT},         {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                  {L"HKCU", HKEY_CURRENT_USER},         {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {L"HKLM", HKEY_LOCAL_MACHINE},        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {L"HKU", HKEY_USERS},                 {L"HKEY_USERS", HKEY_USERS}};
    for (const auto& entry : kRoots)
      if (IsWord(token, entry.name)) {
        root = entry.key;
        return true;
      }
    return false;
  }

  bool AtWord(const wchar_t* word) const { return pos_ < tokens_.size() && IsWord(tokens_[pos_], word); }
  bool Expect(const wchar_t* word) {
    if (!AtWord(word)) return false;
    ++pos_;
    return true;
  }
  bool Name(std::wstring& name) {
    if (pos_ >= tokens_.size()) return false;
    const Token& token = tokens_[pos_];
    if (!token.quoted && (token.text == L"{" || token.text == L"}" || token.text == L"=")) return false;
    name = token.text;
    ++pos_;
    return true;
  }
  bool Value(ScriptValue& value) {
    if (!Expect(L"=") || pos_ + 1 >= tokens_.size()) return false;
    const Token& type = tokens_[pos_++];
    if (IsWord(type, L"s"))
      value.type = L's';
    else if (IsWord(type, L"e"))
      value.type = L'e';
    else if (IsWord(type, L"d"))
      value.type = L'd';
    else
      return false;
    value.data = tokens_[pos_++].text;
    if (value.type == L'd') {
      wchar_t* end = nullptr;
      wcstoul(value.data.c_str(), &end, 0);
      if (value.data.empty() || *end) return false;
    }
    return true;
  }

  // Items of a block up to its closing brace; values only inside a key.
  bool Items(std::vector<ScriptKey>& keys, std::vector<ScriptValue>* values) {
    for (;;) {
      if (pos_ >= tokens_.size()) return false;
      if (Expect(L"}")) return true;
      if (AtWord(L"val")) {
        ++pos_;
        ScriptValue value;
        if (!values || !Name(value.name) || !Value(value)) return false;
        values->push_back(std::move(value));
        continue;
      }
      ScriptKey key;
      if (Expect(L"NoRemove"))
        key.mark = Mark::NoRemove;
      else if (Expect(L"ForceRemove"))
        key.mark = Mark::ForceRemove;
      else if (Expect(L"Delete"))
        key.mark = Mark::Delete;
      if (!Name(key.name)) return false;
      if (AtWord(L"=")) {
        if (!Value(key.defaultValue)) return false;
        key.hasDefault = true;
      }
      if (Expect(L"{") && !Items(key.children, &key.values)) return false;
      keys.push_back(std::move(key));
    }
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
};

HRESULT FromStatus(LONG status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

LONG SetValue(HKEY key, const wchar_t* name, const ScriptValue& value) {
  if (value.type == L'd') {
    DWORD number = wcstoul(value.data.c_str(), nullptr, 0);
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  }
  return RegSetValueExW(key, name, 0, value.type == L'e' ? REG_EXPAND_SZ : REG_SZ,
                        reinterpret_cast<const BYTE*>(value.data.c_str()),
                        static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t)));
}

LONG DeleteTree(HKEY parent, const std::wstring& name) {
  LONG status = RegDeleteTreeW(parent, name.c_str());
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;
  if (status == ERROR_SUCCESS) {
    // Some registries empty the tree but keep the key itself.
    status = RegDeleteKeyW(parent, name.c_str());
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  return status;
}

HRESULT RegisterKey(HKEY parent, const ScriptKey& node) {
  if (node.mark == Mark::Delete) return FromStatus(DeleteTree(parent, node.name));
  if (node.mark == Mark::ForceRemove) {
    LONG status = DeleteTree(parent, node.name);
    if (status != ERROR_SUCCESS) return FromStatus(status);
  }
  HKEY key;
  LONG status = RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  HRESULT hr = S_OK;
  if (node.hasDefault) hr = FromStatus(SetValue(key, nullptr, node.defaultValue));
  for (size_t i = 0; SUCCEEDED(hr) && i < node.values.size(); ++i)
    hr = FromStatus(SetValue(key, node.values[i].name.c_str(), node.values[i]));
  for (size_t i = 0; SUCCEEDED(hr) && i < node.children.size(); ++i) hr = RegisterKey(key, node.children[i]);
  RegCloseKey(key);
  return hr;
}

// Removal goes on past a failure and answers the first one.
HRESULT RemoveKey(HKEY parent, const ScriptKey& node) {
  if (node.mark == Mark::Delete) return S_OK;
  if (node.mark != Mark::NoRemove) return FromStatus(DeleteTree(parent, node.name));
  HKEY key;
  LONG status = RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return FromStatus(status);
  HRESULT first = S_OK;
  for (const ScriptValue& value : node.values) {
    status = RegDeleteValueW(key, value.name.c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && SUCCEEDED(first)) first = FromStatus(status);
  }
  for (const ScriptKey& child : node.children) {
    HRESULT hr = RemoveKey(key, child);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  RegCloseKey(key);
  return first;
}

}  // namespace

HRESULT RegistrarRunScript(const std::wstring& script, const RegistrarReplacements& replacements, bool doRegister) {
  std::vector<Token> tokens;
  std::vector<ScriptRoot> roots;
  if (!Tokenize(script, replacements, tokens) || !Parser(std::move(tokens)).Parse(roots))
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  HRESULT first = S_OK;
  for (const ScriptRoot& root : roots)
    for (const ScriptKey& key : root.keys) {
      HRESULT hr = doRegister ? RegisterKey(root.root, key) : RemoveKey(root.root, key);
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
      if (FAILED(hr) && doRegister) return hr;
    }
  return first;
}
