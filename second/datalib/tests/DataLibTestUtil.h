// Test installations of the profile data library: the settings file that the
// registry names, a copied installation, per-test device folders, and a
// watcher that answers the library's parse-error boxes.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace datatest {

constexpr wchar_t kModel[] = L"100009d";

std::wstring FixtureDir();  // testbin\datalib_fixtures, with a trailing backslash
// The settings file this test process (and its helpers) use; the
// registry's "IniLocation" names it while the tests run.
std::wstring SettingsPath();
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
void CopyTree(const std::wstring& from, const std::wstring& to);  // both with trailing backslash
// Replaces every occurrence of `from` in a file.
void EditFile(const std::wstring& path, const std::string& from, const std::string& to);
// Removes the first element of that tag, with its content, from a file.
void CutElement(const std::wstring& path, const std::string& tag);

// A fresh copy of the fixture installation, named by the settings file.
class Installation {
 public:
  Installation();
  const std::wstring& Root() const { return dir_.Path(); }
  std::wstring ModelFolder() const;  // the model folder, with a trailing backslash
  std::wstring DefaultProfile(const std::wstring& name) const { return ModelFolder() + L"profiles\\" + name + L".xml"; }

 private:
  zephtest::TempDir dir_;
};

// A device folder name of its own; the user folders made for it are removed
// at the end.
class UserDevice {
 public:
  UserDevice();
  ~UserDevice();
  const std::wstring& Name() const { return name_; }
  std::wstring Folder() const;  // user class folder\model\name, with a trailing backslash
  std::wstring Profile(const std::wstring& name) const { return Folder() + L"profiles\\" + name + L".xml"; }
  std::wstring Map() const { return Folder() + L"profilemap.xml"; }

 private:
  std::wstring name_;
};

// Answers every "Error Loading XML" box of this process with OK and keeps
// its text.
class BoxWatcher {
 public:
  BoxWatcher();
  ~BoxWatcher();
  std::vector<std::wstring> Texts();

 private:
  void Run();
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::wstring> texts_;
  std::thread thread_;
};

// Captures what the process prints to its standard output.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  std::string Text();

 private:
  std::wstring path_;
  int saved_ = -1;
};

}  // namespace datatest
