#include "ScrollHelper.h"

#include <cwchar>
#include <initializer_list>
#include <string>

#include "LibraryLock.h"
#include "ModuleInstance.h"
#include "ScrollSupport.h"
#include "WindowContext.h"

namespace pluggins {

namespace {

bool Is(const std::wstring& cls, const wchar_t* name) { return _wcsicmp(cls.c_str(), name) == 0; }

bool IsOneOf(const std::wstring& cls, std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names)
    if (Is(cls, name)) return true;
  return false;
}

// Many documents in one word-processor or spreadsheet frame without a menu
// bar: the program scrolls itself.
bool ManyDocumentWindows(HWND window, bool wordProcessor) {
  for (HWND a = GetParent(window); a; a = GetParent(a)) {
    const std::wstring cls = ClassOf(a);
    if (Is(cls, L"XLDESK") || Is(cls, L"_WwB")) return wordProcessor && CountChildren(a, L"_WwC") >= 2;
  }
  return false;
}

// Document scrolling of this line: the browser and the mail program, the
// cursor in device pixels, the root element not scrolled for "visible".
const wchar_t* const kDocumentPrograms[] = {L"IEXPLORE.EXE", L"msimn.exe", nullptr};
const orn::DocumentScrollRules kDocumentRules = {kDocumentPrograms, false, false};
[[maybe_unused]] const bool g_documentRulesSet = (orn::CScrollSupport::s_rules = &kDocumentRules, true);

}  // namespace

DWORD Marks(HWND window, HWND top) {
  return orn::ClassifyBrowserWindow(window, ClassOf(window).c_str(), top, ClassOf(top).c_str());
}

int Classify(orn::FreeScrollInfo& info, HWND window, const wchar_t*) {
  info.noClick = info.handled = info.spreadsheet = false;
  info.paging = 0;
  // The window's own class, as whole names.
  const std::wstring cls = ClassOf(window);
  if (IsOneOf(cls, {L"MSHTML40_Origin_Class", L"MSHTML_Origin_Class", L"msime"}) ||
      orn::IsFullScreenTopmostWindow(window))
    return 0;
  HWND top = (info.Flags() & orn::CurWindowContext::kMainValid) ? info.MainWindow() : nullptr;
  const std::wstring topCls = ClassOf(top);
  if (Is(topCls, L"SCLGENERIC")) info.paging = 100;
  const DWORD marks = orn::ClassifyBrowserWindow(window, cls.c_str(), top, topCls.c_str());
  info.classification = marks;
  const bool html = (marks & 0x100) != 0;
  auto refuse = [&info](bool handled) {
    info.handled = handled;
    info.noClick = true;
    return 0;
  };
  if (marks & 0x8) return 1;
  if (marks & 0x400) return html ? refuse((marks & 0x2) != 0) : 1;
  if (marks & (0x4 | 0x10)) return html ? refuse(true) : 1;
  if (marks & 0x20) {
    info.noClick = false;
    info.handled = html;
    return 1;
  }
  if (marks & 0x40) return refuse(true);
  if (marks & (0x1 | 0x2)) return html ? refuse(true) : 1;
  const bool spreadsheet = Is(topCls, L"XLMAIN"), wordProcessor = Is(topCls, L"OpusApp");
  if (!spreadsheet && !wordProcessor) return 1;
  info.spreadsheet = spreadsheet;
  if (GetMenu(top)) return 1;
  return ManyDocumentWindows(window, wordProcessor) ? refuse(true) : 1;
}

int CountChildren(HWND window, const wchar_t* className) {
  orn::WindowSearchSpec spec;
  spec.parent = window;
  spec.options = orn::WindowSearchSpec::kClass | orn::WindowSearchSpec::kNonEmptyRect;
  spec.className = className;
  orn::FindWindowBySpec(spec);
  return spec.count;
}

bool BringToFront(HWND window, bool check) {
  if (check && (!window || !IsWindow(window))) return false;
  return orn::SwitchForegroundChecked(window, check);
}

HCURSOR LoadLibraryCursor(int id) {
  HINSTANCE module = orn::GetModuleInstance();
  return module ? static_cast<HCURSOR>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE))
                : nullptr;
}

CScrollHelper::CScrollHelper(bool refuseOwnThread) : m_refuseOwnThread(refuseOwnThread) {}

bool CScrollHelper::Attach(HWND window) {
  if (orn::IsFullScreenTopmostWindow(window) || orn::IsMozillaWindow(window)) return false;
  m_window = window;
  GetCursorPos(&m_cursor);
  m_engine.Configure({1, 0, 1});
  m_engine.SetOption(1);
  m_engine.SetOption2(0);
  orn::FreeScrollRules rules;
  rules.classify = &Classify;
  rules.refuseOwnThread = m_refuseOwnThread;
  m_engine.SetRules(rules);
  return m_engine.Locate(m_window, m_cursor) == 1;
}

}  // namespace pluggins
