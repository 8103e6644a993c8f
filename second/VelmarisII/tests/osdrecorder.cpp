// A stand-in of TarvOSD.dll for VelmarisII's tests: every message it is
// asked to show is appended, as one line of UTF-8, to the file that
// VMTEST_OSD_LOG names: "text|picture|face|height|colour|position".
#define TARVOSD_BUILD
#include "TarvOSD.h"

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void Record(const std::string& line) {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"VMTEST_OSD_LOG", path, MAX_PATH)) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const std::string full = line + "\n";
  WriteFile(file, full.data(), static_cast<DWORD>(full.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

CTarvOSD::CTarvOSD() = default;

CTarvOSD& CTarvOSD::operator=(const CTarvOSD&) { return *this; }

void CTarvOSD::DisplayMessage(const wchar_t* text, const wchar_t*, const wchar_t* picture, const wchar_t* face,
                              int height, const wchar_t* colour, int position, velmarisii::IEventMgr*) {
  Record(Utf8(text) + "|" + Utf8(picture) + "|" + Utf8(face) + "|" + std::to_string(height) + "|" + Utf8(colour) +
         "|" + std::to_string(position));
}
