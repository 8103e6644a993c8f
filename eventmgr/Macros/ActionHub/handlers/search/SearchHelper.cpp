/*
 * Captures the text selected in the program in front by borrowing the clipboard, and returns it
 * percent-encoded for use in a web address. GetSearchText runs three steps in a fixed order: copy
 * the clipboard's contents into memory, send Ctrl+C and read what arrives, then put the old
 * contents back. The steps share m_saved and m_result, both cleared at the start. A step that
 * cannot open the clipboard simply returns, so a failed capture shows up as an empty result and
 * not as an error.
 */
#include "SearchHelper.h"

#include <cwctype>

#include "Clipboard.h"
#include "Wait.h"

namespace orn {

namespace {

// Every clipboard opening names the event manager's main window.
HWND ClipboardOwner() { return FindWindowW(L"BrantorMainWndClass", nullptr); }

// Handles of these formats are not global memory (bitmaps, palettes,
// metafiles, display formats, private handles), or carry a handle inside.
bool HeldInGlobalMemory(UINT format) {
  switch (format) {
    case CF_BITMAP:
    case CF_METAFILEPICT:
    case CF_PALETTE:
    case CF_ENHMETAFILE:
    case CF_OWNERDISPLAY:
    case CF_DSPBITMAP:
    case CF_DSPMETAFILEPICT:
    case CF_DSPENHMETAFILE:
      return false;
    default:
      break;
  }
  if (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST) return false;
  if (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) return false;
  return true;
}

// Units an address may hold as they are; everything else is escaped.
bool KeptRaw(unsigned unit) {
  return (unit >= L'a' && unit <= L'z') || (unit >= L'A' && unit <= L'Z') || (unit >= L'0' && unit <= L'9') ||
         unit == L'-' || unit == L'.' || unit == L'_' || unit == L'*' || unit == L'(' || unit == L')';
}

// Writes one byte as a percent sign and two upper-case hex digits, high half first: a space, 0x20,
// becomes %20.
void AppendByte(CStdStr<wchar_t>& out, unsigned byte) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  out += L'%';
  out += kDigits[(byte >> 4) & 0xF];
  out += kDigits[byte & 0xF];
}

}  // namespace

TarvSearchHelper::~TarvSearchHelper() { Clear(); }

void TarvSearchHelper::Clear() {
  m_saved.clear();
  m_result.clear();
}

// Turns UTF-16 into code points, then each code point into one to four UTF-8 bytes. U+00E9 takes
// the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give %C3%A9. Only code points below 0x80 can stay
// unescaped, so the bytes of longer forms go straight to AppendByte.
CStdStr<wchar_t> TarvSearchHelper::Escape(const std::wstring& text) {
  CStdStr<wchar_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned code = static_cast<unsigned>(text[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair and steps i past its second half, which would otherwise be read
      // again as a lone surrogate. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned>(text[++i]) - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    if (code < 0x80) {
      if (KeptRaw(code)) out += static_cast<wchar_t>(code);
      else AppendByte(out, code);
    } else if (code < 0x800) {
      AppendByte(out, 0xC0 | (code >> 6));
      AppendByte(out, 0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      AppendByte(out, 0xE0 | (code >> 12));
      AppendByte(out, 0x80 | ((code >> 6) & 0x3F));
      AppendByte(out, 0x80 | (code & 0x3F));
    } else {
      AppendByte(out, 0xF0 | (code >> 18));
      AppendByte(out, 0x80 | ((code >> 12) & 0x3F));
      AppendByte(out, 0x80 | ((code >> 6) & 0x3F));
      AppendByte(out, 0x80 | (code & 0x3F));
    }
  }
  return out;
}

void TarvSearchHelper::GetSearchText(CStdStr<wchar_t>& text) {
  m_result.clear();
  m_saved.clear();
  m_clipboardData = nullptr;
  SaveClipboard();
  CopySelection();
  RestoreClipboard();
  text = m_result;
}

// Copies every global-memory format: the capture empties the clipboard, and
// a user's picture or file list is as much theirs as their text.
void TarvSearchHelper::SaveClipboard() {
  ClassicClipboard clipboard(false, nullptr);
  if (CountClipboardFormats() == 0 || !clipboard.open(ClipboardOwner())) return;
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
    if (!HeldInGlobalMemory(format)) continue;
    m_clipboardData = GetClipboardData(format);
    if (!m_clipboardData) continue;
    // A block of size zero is not locked and so not saved; RestoreClipboard therefore never
    // allocates for an empty entry.
    const SIZE_T size = GlobalSize(m_clipboardData);
    const void* data = size ? GlobalLock(m_clipboardData) : nullptr;
    if (!data) continue;  // not global memory after all
    const BYTE* bytes = static_cast<const BYTE*>(data);
    m_saved.push_back({format, std::vector<BYTE>(bytes, bytes + size)});
    GlobalUnlock(m_clipboardData);
  }
}

void TarvSearchHelper::CopySelection() {
  {
    // The inner braces end this clipboard object before the keys are sent, since the program in
    // front has to open the clipboard itself to copy.
    ClassicClipboard clipboard(false, nullptr);
    if (!clipboard.open(ClipboardOwner())) return;
    clipboard.empty();  // old text is not taken for the selection
  }

  INPUT keys[4] = {};
  // Ctrl down, C down, C up, Ctrl up: the first two entries are presses, the last two releases, so
  // no key is left held.
  const WORD codes[4] = {VK_CONTROL, 0x43, 0x43, VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = codes[i];
    keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
  }
  SendInput(4, keys, sizeof(INPUT));

  CWait wait;
  // SendInput only queues the keys; the other program handles them in its own time, so the
  // clipboard is not looked at straight away.
  wait.Wait(70, 5, true);

  UINT format = 0;
  if (Clipboard::isFormatAvailable(CF_UNICODETEXT)) format = CF_UNICODETEXT;
  else if (Clipboard::isFormatAvailable(CF_TEXT)) format = CF_TEXT;
  if (!format) return;

  ClassicClipboard clipboard(false, nullptr);
  if (!clipboard.open(ClipboardOwner())) return;
  m_clipboardData = GetClipboardData(format);
  if (!m_clipboardData) return;
  const void* data = GlobalLock(m_clipboardData);
  if (!data) return;
  // The block may be larger than its text and need not hold a terminator.
  const SIZE_T size = GlobalSize(m_clipboardData);
  std::wstring taken;
  if (format == CF_UNICODETEXT) {
    const auto* chars = static_cast<const wchar_t*>(data);
    size_t n = 0;
    while (n < size / sizeof(wchar_t) && chars[n]) ++n;
    taken.assign(chars, n);
  } else {
    const auto* chars = static_cast<const char*>(data);
    size_t n = 0;
    while (n < size && chars[n]) ++n;
    const int wide = MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(n), nullptr, 0);
    taken.resize(static_cast<size_t>(wide));
    if (wide) MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(n), taken.data(), wide);
  }
  GlobalUnlock(m_clipboardData);
  // This count only decides whether anything but white space was selected. A selection of blanks
  // gives an empty result, while "cat " keeps its blank and becomes cat%20.
  size_t end = taken.size();
  while (end > 0 && std::iswspace(taken[end - 1])) --end;
  if (end == 0) m_result.clear();
  else m_result = Escape(taken);  // trailing white space included
  // Takes the copied selection off the clipboard again. When nothing was saved, RestoreClipboard
  // returns at once and would leave it there.
  clipboard.empty();
}

void TarvSearchHelper::RestoreClipboard() {
  if (m_saved.empty()) return;
  ClassicClipboard clipboard(false, nullptr);
  if (!clipboard.open(ClipboardOwner())) return;
  clipboard.empty();
  for (const SavedFormat& saved : m_saved) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, saved.bytes.size());
    if (!memory) continue;
    if (void* target = GlobalLock(memory)) {
      memcpy(target, saved.bytes.data(), saved.bytes.size());
      GlobalUnlock(memory);
      // After a successful SetClipboardData the system owns the block, so it must not be freed
      // here. If the lock or the call fails, ownership stays with this code and GlobalFree below
      // releases it.
      if (SetClipboardData(saved.format, memory)) continue;
    }
    GlobalFree(memory);
  }
  m_saved.clear();
}

}  // namespace orn
