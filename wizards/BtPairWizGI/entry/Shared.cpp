/*
 * Holds the view's link to the host and serves texts and folder paths from one parser, made on
 * first use, and from the library's own module.
 */
#include "Shared.h"

#include "FileName.h"
#include "StringCut.h"

namespace btwiz {

std::atomic<HWND> g_viewHost{nullptr};
UINT g_viewMessage = 0;
GuiCommandBlock* g_viewBlock = nullptr;

void NotifyHost(int code) {
  // One load serves both test and post, so a window cleared by another thread in between cannot
  // turn into a post to null.
  if (HWND host = g_viewHost.load()) PostMessageW(host, g_viewMessage, static_cast<WPARAM>(code), 0);
}

ornxml::CXMLParser& Parser() {
  static ornxml::CXMLParser parser;
  return parser;
}

std::wstring Text(const wchar_t* key) {
  const wchar_t* text = Parser().LoadStringW(key);
  return text ? text : key;
}

HMODULE Module() { return reinterpret_cast<HMODULE>(&__ImageBase); }

std::wstring ModuleFolder() { return CFileName(Module(), nullptr, nullptr).c_str(); }

std::wstring PicturesFolder() { return ModuleFolder() + L"BTWizard\\Pictures\\"; }

std::wstring FillArgument(const std::wstring& format, const std::wstring& argument) {
  return FillFirstText(format.c_str(), argument.c_str(), true).c_str();
}

std::wstring Widen(const std::string& text) {
  // MultiByteToWideChar fails on a zero length, so empty text leaves first.
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

}  // namespace btwiz
