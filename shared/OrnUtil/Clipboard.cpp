#include "Clipboard.h"

#include <cstring>

Clipboard::~Clipboard() = default;

bool Clipboard::isFormatAvailable(UINT format) { return IsClipboardFormatAvailable(format) != FALSE; }

// ---------------------------------------------------------------------------
ClipboardBase::ClipboardBase() : ClipboardBase(true, nullptr) {}

ClipboardBase::ClipboardBase(bool openNow, HWND window) {
  if (openNow) ClipboardBase::open(window);
}

ClipboardBase::~ClipboardBase() {
  if (open_) ClipboardBase::close();
}

bool ClipboardBase::open(HWND window) {
  if (OpenClipboard(window)) open_ = true;
  return open_;
}

// Only a clipboard this object opened is closed: another owner's stays open.
bool ClipboardBase::close() {
  const bool closed = open_ && CloseClipboard();
  open_ = false;
  return closed;
}

bool ClipboardBase::empty() { return EmptyClipboard() != FALSE; }

// ---------------------------------------------------------------------------
ClassicClipboard::ClassicClipboard() : ClipboardBase(true, nullptr) {}
ClassicClipboard::ClassicClipboard(bool openNow, HWND window) : ClipboardBase(openNow, window) {}

CStdStr<wchar_t> ClassicClipboard::getText(UINT) {
  CStdStr<wchar_t> text;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return text;
  const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
  if (!chars) return text;
  // The block may be larger than its text; it need not hold a terminator.
  const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
  size_t n = 0;
  while (n < capacity && chars[n]) ++n;
  text.assign(chars, n);
  GlobalUnlock(data);
  return text;
}

bool ClassicClipboard::setText(const CStdStr<wchar_t>& text, UINT format) {
  empty();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return false;
  }
  memcpy(target, text.c_str(), bytes);
  GlobalUnlock(memory);
  if (!SetClipboardData(format, memory)) {
    GlobalFree(memory);
    return false;
  }
  return true;
}
