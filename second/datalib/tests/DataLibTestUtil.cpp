#include "DataLibTestUtil.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Settings.h"

namespace datatest {

using zephtest::Narrow;
using zephtest::Widen;

std::wstring FixtureDir() { return zephtest::TestDir() + L"datalib_fixtures\\"; }

std::wstring SettingsPath() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"datalib_settings.ini";
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

std::string ReadBytes(const std::wstring& path) { return zephtest::ReadFileBytes(path); }

void CopyTree(const std::wstring& from, const std::wstring& to) {
  CreateDirectoryW(to.c_str(), nullptr);
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((from + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring n = fd.cFileName;
    if (n == L"." || n == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) CopyTree(from + n + L"\\", to + n + L"\\");
    else CopyFileW((from + n).c_str(), (to + n).c_str(), FALSE);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

void EditFile(const std::wstring& path, const std::string& from, const std::string& to) {
  std::string text = ReadBytes(path);
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
  WriteBytes(path, text);
}

void CutElement(const std::wstring& path, const std::string& tag) {
  std::string text = ReadBytes(path);
  size_t from = text.find("<" + tag + ">");
  size_t to = text.find("</" + tag + ">", from);
  if (from == std::string::npos || to == std::string::npos) return;
  WriteBytes(path, text.erase(from, to + tag.size() + 3 - from));
}

Installation::Installation() {
  CopyTree(FixtureDir(), Root());
  std::string ini = ReadBytes(FixtureDir() + L"settings.ini");
  const std::string root = Narrow(Root());
  for (size_t pos = ini.find("%ROOT%"); pos != std::string::npos; pos = ini.find("%ROOT%", pos + root.size()))
    ini.replace(pos, 6, root);
  WriteBytes(SettingsPath(), ini);
}

std::wstring Installation::ModelFolder() const {
  return Root() + L"Devices\\PointingDevice\\" + kModel + L"\\";
}

UserDevice::UserDevice() {
  static int counter = 0;
  name_ = L"dev" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
  // Process ids come round again: a folder left by a run that was ended
  // part-way must not stand in for a fresh device.
  zephtest::RemoveTree(Folder());
}

std::wstring UserDevice::Folder() const {
  return datalib::GetUserDevicesFolder() + L"PointingDevice\\" + kModel + L"\\" + name_ + L"\\";
}

UserDevice::~UserDevice() {
  zephtest::RemoveTree(Folder());
  const std::wstring devices = datalib::GetUserDevicesFolder();
  RemoveDirectoryW((devices + L"PointingDevice\\" + kModel).c_str());
  RemoveDirectoryW((devices + L"PointingDevice").c_str());
}

BoxWatcher::BoxWatcher() : thread_([this] { Run(); }) {}

BoxWatcher::~BoxWatcher() {
  stop_ = true;
  thread_.join();
}

std::vector<std::wstring> BoxWatcher::Texts() {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

void BoxWatcher::Run() {
  std::vector<HWND> answered;
  while (!stop_) {
    HWND box = nullptr;
    while ((box = FindWindowExW(nullptr, box, L"#32770", L"Error Loading XML")) != nullptr) {
      DWORD pid = 0;
      GetWindowThreadProcessId(box, &pid);
      if (pid != GetCurrentProcessId() || !IsWindowVisible(box)) continue;
      if (std::find(answered.begin(), answered.end(), box) != answered.end()) continue;
      answered.push_back(box);
      wchar_t text[1024] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 1024);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(text);
      }
      SendMessageW(box, WM_COMMAND, IDOK, 0);
      break;
    }
    Sleep(10);
  }
}

StdoutCapture::StdoutCapture() {
  wchar_t temp[MAX_PATH], file[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  GetTempFileNameW(temp, L"out", 0, file);
  path_ = file;
  fflush(stdout);
  saved_ = _dup(_fileno(stdout));
  FILE* f = _wfopen(path_.c_str(), L"w");
  _dup2(_fileno(f), _fileno(stdout));
  fclose(f);
}

std::string StdoutCapture::Text() {
  fflush(stdout);
  return ReadBytes(path_);
}

StdoutCapture::~StdoutCapture() {
  fflush(stdout);
  _dup2(saved_, _fileno(stdout));
  _close(saved_);
  DeleteFileW(path_.c_str());
}

}  // namespace datatest
