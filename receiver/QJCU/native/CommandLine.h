// Command-line options from a compact grammar: "s p a u test=s#"
// gives four switches and a text option. Options may be shortened to any
// unambiguous prefix, are matched without regard to case, begin with "-" or
// "/", and take their values after "=" or ":" or from the next argument.
// Errors are Exceptions with code 160.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Native.h"

namespace Tarvello::Native {

inline constexpr HRESULT kOptionError = 160;

namespace CommandLine {

class Option {
 public:
  virtual ~Option() = default;
  virtual std::wstring ToString() const = 0;
  virtual bool Contains(const std::wstring&) const { return false; }
  virtual std::wstring GetString() const { return {}; }
  virtual int GetInt() const { return 0; }
  virtual double GetDouble() const { return 0.0; }
  virtual bool GetBool() const { return false; }
  virtual void SetBool(bool) {}
  virtual void SetValue(const std::wstring&) {}
  virtual void AddValue(const std::wstring&) {}
  virtual void Increment() {}

  int Position = 0;  // the argument it was first matched in, before parsing
};

}  // namespace CommandLine

class OptionString : public CommandLine::Option {
 public:
  std::wstring ToString() const override { return L"\"" + value_ + L"\""; }
  bool Contains(const std::wstring& text) const override;
  std::wstring GetString() const override { return value_; }
  void SetValue(const std::wstring& text) override { value_ = text; }
  void AddValue(const std::wstring& text) override;

 private:
  std::wstring value_;
};

class OptionInt : public CommandLine::Option {
 public:
  std::wstring ToString() const override { return std::to_wstring(value_); }
  int GetInt() const override { return value_; }
  void SetValue(const std::wstring& text) override;
  void Increment() override { ++value_; }

 private:
  int value_ = 0;
};

class OptionFloat : public CommandLine::Option {
 public:
  std::wstring ToString() const override;
  double GetDouble() const override { return value_; }
  void SetValue(const std::wstring& text) override;

 private:
  double value_ = 0.0;
};

class OptionBool : public CommandLine::Option {
 public:
  std::wstring ToString() const override { return value_ ? L"true" : L"false"; }
  bool GetBool() const override { return value_; }
  void SetBool(bool flag) override { value_ = flag; }

 private:
  bool value_ = true;
};

struct OptionValueSet {
  wchar_t mode = L'+';  // '+' accumulate, '#' single value
  std::vector<std::wstring> values;
};

struct OptionSpec {
  std::wstring names;
  wchar_t kind = 0;  // none, '!', '+', '=' or ':'
  wchar_t type = 0;  // none, 'i', 'f', 's' or '+'
  std::vector<std::wstring> aliases;
  OptionValueSet valueSet;
  bool set = false;

  bool TakesValue() const { return kind == L'=' || kind == L':'; }
  std::wstring Describe() const;
};

struct NoCaseLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

class OptionSpecList {
 public:
  explicit OptionSpecList(const std::wstring& grammar);
  // The option of that key when it was given, else null.
  CommandLine::Option* Find(const std::wstring& name) const;

  std::vector<std::unique_ptr<OptionSpec>> items;
  std::map<std::wstring, std::unique_ptr<CommandLine::Option>, NoCaseLess> options;
};

class ArgumentList {
 public:
  explicit ArgumentList(const std::wstring& commandLine);
  ArgumentList(int count, const wchar_t* const* arguments);

  // Takes the options out of the list; the number recognised. Raises
  // Exception (code 160) for the five errors of the grammar.
  int Parse(OptionSpecList& grammar);
  // What is left, joined with single blanks.
  std::wstring Join() const;
  const std::vector<std::wstring>& Arguments() const { return arguments_; }
  int OriginalCount() const { return originalCount_; }

 private:
  int originalCount_;
  std::vector<std::wstring> arguments_;
};

}  // namespace Tarvello::Native
