#include "CommandLine.h"

#include <cwctype>

namespace Tarvello::Native {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) return parts;
    start = at + 1;
  }
}

std::wstring Join(const std::vector<std::wstring>& parts, const wchar_t* separator) {
  std::wstring out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : L"") + parts[i];
  return out;
}

[[noreturn]] void Raise(const wchar_t* format, const std::wstring& a, const std::wstring& b = {},
                        const std::wstring& c = {}) {
  wchar_t text[1024];
  swprintf(text, 1024, format, a.c_str(), b.c_str(), c.c_str());
  throw Exception(text, kOptionError);
}

std::unique_ptr<CommandLine::Option> MakeOption(const OptionSpec& item) {
  switch (item.kind) {
    case 0:
    case L'!': return std::make_unique<OptionBool>();
    case L'+': return std::make_unique<OptionInt>();
    default: break;
  }
  switch (item.type) {
    case L'i':
    case L'+': return std::make_unique<OptionInt>();
    case L'f': return std::make_unique<OptionFloat>();
    case L's': return std::make_unique<OptionString>();
    default: return nullptr;
  }
}

OptionSpec ParseItem(const std::wstring& text) {
  OptionSpec item;
  const size_t kindAt = text.find_first_of(L"!+=:");
  item.names = Trim(text.substr(0, kindAt));
  item.aliases = Split(item.names, L'|');
  if (kindAt == std::wstring::npos) return item;
  item.kind = text[kindAt];
  size_t at = kindAt + 1;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at >= text.size()) return item;
  std::wstring valuePart;
  if (std::iswdigit(text[at])) {
    item.type = L'i';
    valuePart = text.substr(at);
  } else {
    item.type = text[at];
    valuePart = text.substr(at + 1);
  }
  const size_t modeAt = valuePart.find_first_of(L"+#");
  std::wstring values = valuePart.substr(0, modeAt);
  item.valueSet.mode = modeAt == std::wstring::npos ? L'+' : valuePart[modeAt];
  if (values.empty() && modeAt != std::wstring::npos) {
    std::wstring after = valuePart.substr(modeAt + 1);
    size_t begin = 0;
    while (begin < after.size() && IsBlank(after[begin])) ++begin;
    values = after.substr(begin);
  }
  if (!values.empty() && (values[0] == L'[' || values[0] == L']')) {
    const size_t close = values.find_first_of(L"[]", 1);
    values = values.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  } else {
    values = values.substr(0, values.find_first_of(L" \t"));
  }
  if (!values.empty()) item.valueSet.values = Split(values, L'|');
  return item;
}

}  // namespace

bool OptionString::Contains(const std::wstring& text) const {
  for (const std::wstring& part : Split(value_, L';'))
    if (_wcsicmp(part.c_str(), text.c_str()) == 0) return true;
  return false;
}

void OptionString::AddValue(const std::wstring& text) { value_ += (value_.empty() ? L"" : L";") + text; }

void OptionInt::SetValue(const std::wstring& text) { value_ = static_cast<int>(wcstol(text.c_str(), nullptr, 10)); }

std::wstring OptionFloat::ToString() const {
  wchar_t text[64];
  swprintf(text, 64, L"%g", value_);
  return text;
}

void OptionFloat::SetValue(const std::wstring& text) { value_ = wcstod(text.c_str(), nullptr); }

std::wstring OptionSpec::Describe() const {
  std::wstring out = names;
  if (kind) out += kind;
  if (type) out += type;
  return out + valueSet.mode + L"[" + Join(valueSet.values, L"|") + L"]";
}

OptionSpecList::OptionSpecList(const std::wstring& grammar) {
  const std::wstring lower = Lower(grammar);
  size_t at = 0;
  while (at < lower.size()) {
    while (at < lower.size() && IsBlank(lower[at])) ++at;
    const size_t end = std::min(lower.find_first_of(L" \t", at), lower.size());
    if (end > at) items.push_back(std::make_unique<OptionSpec>(ParseItem(lower.substr(at, end - at))));
    at = end;
  }
}

CommandLine::Option* OptionSpecList::Find(const std::wstring& name) const {
  const auto it = options.find(name);
  return it == options.end() ? nullptr : it->second.get();
}

ArgumentList::ArgumentList(const std::wstring& commandLine) {
  size_t at = 0;
  const size_t n = commandLine.size();
  for (;;) {
    while (at < n && IsBlank(commandLine[at])) ++at;
    if (at >= n) break;
    if (commandLine[at] == L'"') {
      const size_t close = commandLine.find(L'"', at + 1);
      arguments_.push_back(commandLine.substr(at + 1, close == std::wstring::npos ? std::wstring::npos : close - at - 1));
      at = close == std::wstring::npos ? n : close + 1;
    } else {
      const size_t end = std::min(commandLine.find_first_of(L" \t", at), n);
      arguments_.push_back(commandLine.substr(at, end - at));
      at = end;
    }
  }
  originalCount_ = static_cast<int>(arguments_.size());
}

ArgumentList::ArgumentList(int count, const wchar_t* const* arguments) : originalCount_(count) {
  for (int i = 0; i < count; ++i) arguments_.emplace_back(arguments[i]);
}

std::wstring ArgumentList::Join() const { return Tarvello::Native::Join(arguments_, L" "); }

int ArgumentList::Parse(OptionSpecList& grammar) {
  std::vector<std::wstring> left;
  OptionSpec* pending = nullptr;
  int recognised = 0;

  auto apply = [&](OptionSpec& item, const std::wstring& value) {
    CommandLine::Option* option = grammar.Find(item.aliases[0]);
    item.set = true;
    if (!option) return;
    if (item.type == L'+') {
      if (value.empty()) option->Increment();
      else option->SetValue(value);
      return;
    }
    std::wstring chosen = value;
    const std::vector<std::wstring>& allowed = item.valueSet.values;
    if (allowed.size() > 1) {
      const std::wstring lower = Lower(value);
      std::vector<std::wstring> matches;
      for (const std::wstring& v : allowed)
        if (v.rfind(lower, 0) == 0) matches.push_back(v);
      if (matches.empty())
        Raise(L"Option value '%ls' unknown: use one of '%ls'", value, Tarvello::Native::Join(allowed, L"|"));
      if (matches.size() > 1)
        Raise(L"Option value '%ls' is ambiguous: could be one of '%ls'", lower, Tarvello::Native::Join(allowed, L"|"));
      chosen = matches[0];
    }
    if (item.valueSet.mode == L'#') option->SetValue(chosen);
    else option->AddValue(chosen);
  };
  auto finish = [&](OptionSpec* item) {
    if (!item) return;
    if (item->kind == L'=') Raise(L"Specify a value for option '%ls'", item->aliases[0]);
    if (item->type == L'+') {
      if (CommandLine::Option* option = grammar.Find(item->aliases[0])) option->Increment();
      item->set = true;
    }
  };

  for (size_t index = 0; index < arguments_.size(); ++index) {
    const std::wstring& argument = arguments_[index];
    if (pending && pending->kind == L'=') {
      apply(*pending, argument);
      pending = nullptr;
      continue;
    }
    const size_t stripped = argument.find_first_not_of(L"-/");
    if (stripped == 0) {
      if (pending) {
        apply(*pending, argument);
        pending = nullptr;
      } else {
        left.push_back(argument);
      }
      continue;
    }
    const std::wstring body = stripped == std::wstring::npos ? std::wstring() : argument.substr(stripped);
    const size_t separator = body.find_first_of(L":=");
    const std::wstring name = Trim(body.substr(0, separator));
    if (name.empty()) {
      // A lone mark ends the options: the rest stays unread.
      left.insert(left.end(), arguments_.begin() + static_cast<std::ptrdiff_t>(index) + 1, arguments_.end());
      break;
    }
    const std::wstring lower = Lower(name);
    OptionSpec* match = nullptr;
    std::wstring matchedAlias;
    bool negated = false;
    for (auto& item : grammar.items) {
      std::wstring alias;
      bool itemNegated = false;
      for (const std::wstring& a : item->aliases)
        if (a.rfind(lower, 0) == 0) {
          alias = a;
          break;
        }
      bool matches = !alias.empty();
      if (!matches && item->kind == L'!' && (lower.rfind(L"no", 0) == 0 || lower.rfind(L"un", 0) == 0)) {
        const std::wstring rest = lower.substr(2);
        for (const std::wstring& a : item->aliases) matches |= a.rfind(rest, 0) == 0;
        itemNegated = matches;
      }
      if (!matches) continue;
      if (match) Raise(L"Option '%ls' is ambiguous: could be '%ls' or '%ls'", name, matchedAlias, item->aliases[0]);
      match = item.get();
      matchedAlias = alias.empty() ? item->aliases[0] : alias;
      negated = itemNegated;
    }
    if (!match) {
      left.push_back(argument);
      continue;
    }
    const std::wstring& key = match->aliases[0];
    if (!grammar.Find(key)) {
      if (auto option = MakeOption(*match)) {
        option->Position = static_cast<int>(index);
        grammar.options[key] = std::move(option);
      }
    }
    CommandLine::Option* option = grammar.Find(key);
    if (match->kind == 0 || match->kind == L'!') {
      if (option) option->SetBool(!negated);
      match->set = true;
    } else if (match->kind == L'+') {
      if (option) option->Increment();
      match->set = true;
    }
    finish(pending);
    pending = nullptr;
    ++recognised;
    const std::wstring value =
        separator == std::wstring::npos ? std::wstring() : body.substr(separator + 1, body.find_first_of(L" \t", separator + 1) - separator - 1);
    if (value.empty()) {
      if (match->TakesValue()) pending = match;
    } else if (!match->TakesValue()) {
      Raise(L"Option '%ls' does not accept values", key);
    } else {
      apply(*match, value);
    }
  }
  arguments_ = std::move(left);
  finish(pending);
  for (auto& item : grammar.items)
    if (!item->set && item->TakesValue())
      if (CommandLine::Option* option = grammar.Find(item->aliases[0]))
        option->SetValue(item->valueSet.values.empty() ? std::wstring() : item->valueSet.values[0]);
  return recognised;
}

}  // namespace Tarvello::Native
