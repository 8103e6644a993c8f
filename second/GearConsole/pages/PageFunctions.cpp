/*
 * Gives the pages shared helpers for fonts, text drawing, paths, icons and debug output, as free
 * functions that keep no state between calls. GDI objects pass by ownership: a font, bitmap or
 * icon that is returned belongs to the caller, and CreateIconFromBitmaps also takes over the
 * bitmaps it is given. AddLedColourImage chains several helpers, from image path to bitmap to icon
 * to image list entry. JoinPath, RemoveExtension and GetFileNamePart work on the text alone, while
 * IsExistingFile, IsExistingPath and EnsureFolder ask the file system.
 */
#include "PageFunctions.h"

#include <shlwapi.h>

#include <cstdarg>
#include <cwchar>
#include <utility>

#include "ImgHolder.h"
#include "PathUtil.h"
#include "Settings.h"

namespace gearconsole {

HFONT CreateFontSimple(const wchar_t* face, int height, int weight, bool underline) {
  return CreateFontW(height, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, ANSI_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS | DEFAULT_PITCH, face);
}

// At most one backslash is taken from each side, so "C:\a\" and "\b.png" give "C:\a\b.png". An
// empty folder still yields a leading backslash.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  std::wstring left = folder, right = name;
  if (!left.empty() && left.back() == L'\\') left.pop_back();
  if (!right.empty() && right.front() == L'\\') right.erase(0, 1);
  return left + L"\\" + right;
}

HFONT CreateFontLike(HFONT font, bool underline) {
  LOGFONTW description{};
  if (!font || !GetObjectW(font, sizeof description, &description)) return nullptr;
  description.lfUnderline = underline ? TRUE : FALSE;
  return CreateFontIndirectW(&description);
}

std::wstring GetImageFilePath(const std::wstring& name) {
  std::wstring folder = datalib::GetPathSetting(L"ImagesFilePath");
  if (folder.empty()) folder = datalib::GetModuleRelativePath(nullptr, nullptr, nullptr) + L"Images\\";
  return JoinPath(folder, name);
}

namespace {

int TextWidth(HDC dc, const std::wstring& text) {
  RECT r{0, 0, 0, 0};
  // DT_CALCRECT measures without drawing, in the font selected into the DC, so the caller selects
  // the font before any wrapping starts.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
  return r.right - r.left;
}

}  // namespace

void DrawWordWrappedText(HDC dc, const RECT& rect, const std::wstring& text) {
  if (text.empty()) return;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int lineHeight = metrics.tmHeight;
  const int width = rect.right - rect.left;
  std::wstring rest = text;
  int y = rect.top;
  for (;;) {
    rest = TrimBlanks(rest);
    if (rest.empty()) return;
    // The longest prefix ending before a blank (from index 2 on) that fits.
    size_t fitted = 0;
    bool overlong = false;
    // The search starts at index 2, so a blank right after a one-letter first word is no break: "A
    // cat" is measured whole first.
    for (size_t at = rest.find(L' ', 2);; at = rest.find(L' ', at + 1)) {
      const size_t end = at == std::wstring::npos ? rest.size() : at;
      if (TextWidth(dc, rest.substr(0, end)) > width) {
        overlong = fitted == 0;
        break;
      }
      fitted = end;
      if (at == std::wstring::npos) break;
    }
    // A further line must fit completely below this one, else this line takes all the remaining
    // text. With a line height of 16 and a rectangle from 0 to 40, the line at 0 wraps (40 is not
    // below 32) and the line at 16 is the last (40 is below 48).
    if (overlong || rect.bottom < y + 2 * lineHeight) {
      RECT line{rect.left, y, rect.right, rect.bottom};
      DrawTextW(dc, rest.c_str(), static_cast<int>(rest.size()), &line,
                DT_HIDEPREFIX | DT_END_ELLIPSIS | DT_SINGLELINE);
      return;
    }
    TextOutW(dc, rect.left, y, rest.c_str(), static_cast<int>(fitted));
    // Here fitted is above 0, since a first word that is too wide has returned above; the rest
    // shrinks on each pass and the loop ends.
    rest = rest.substr(fitted);
    y += lineHeight;
    if (rest.empty()) return;
  }
}

void GetIconSize(HICON icon, int& width, int& height) {
  width = height = 0;
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return;
  // GetIconInfo makes new bitmaps that the caller must delete. A monochrome icon has no colour
  // bitmap, so its size stays 0 by 0.
  if (info.hbmColor) GetBitmapSize(info.hbmColor, width, height);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
}

void SortIntList(std::vector<int>& list, bool ascending) {
  // Written as i + 1 < size() because size() - 1 would wrap round for an empty list. After pass i
  // the element at i is final: 3, 1, 2 becomes 1, 3, 2 and then 1, 2, 3.
  for (size_t i = 0; i + 1 < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (ascending ? list[j] < list[i] : list[i] < list[j]) std::swap(list[i], list[j]);
}

bool IsExistingFile(const std::wstring& path) { return !path.empty() && PathFileExistsW(path.c_str()); }

bool IsExistingPath(const std::wstring& path) {
  if (path.empty()) return false;
  WIN32_FIND_DATAW found{};
  // FindFirstFileW expects a path without a trailing backslash.
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

bool EnsureFolder(const std::wstring& path) {
  if (path.empty()) return false;
  if (IsExistingPath(path)) return true;
  if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
  return IsExistingPath(path);
}

std::wstring RemoveExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring GetFileNamePart(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void TraceDebugString(const wchar_t* format, ...) {
  wchar_t text[1024];
  va_list args;
  va_start(args, format);
  // wvsprintfW has no floating-point fields.
  wvsprintfW(text, format, args);
  va_end(args);
  OutputDebugStringW(text);
}

HICON CreateIconFromBitmaps(HBITMAP colour, HBITMAP mask) {
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = (colour && mask) ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies the bitmaps, so both go whether or not the icon was made, and so
  // does a single one passed without its partner.
  if (colour) DeleteObject(colour);
  if (mask) DeleteObject(mask);
  return icon;
}

namespace {

// Both of the icon's bitmaps; the one not wanted is deleted.
HBITMAP IconBitmap(HICON icon, bool wantMask) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return nullptr;
  HBITMAP& kept = wantMask ? info.hbmMask : info.hbmColor;
  HBITMAP& other = wantMask ? info.hbmColor : info.hbmMask;
  if (other) DeleteObject(other);
  return kept;
}

}  // namespace

HBITMAP GetIconMaskBitmap(HICON icon) { return IconBitmap(icon, true); }
HBITMAP GetIconColorBitmap(HICON icon) { return IconBitmap(icon, false); }

std::wstring TrimBlanks(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

std::wstring FillField(std::wstring text, const wchar_t* field, const std::wstring& value) {
  // Only the first occurrence is replaced: "%s of %s" filled with "3" gives "3 of %s". Without the
  // field the text comes back unchanged.
  if (const size_t at = text.find(field); at != std::wstring::npos) text.replace(at, wcslen(field), value);
  return text;
}

int AddLedColourImage(HIMAGELIST list, COLORREF colour) {
  HBITMAP bitmap = CreateBitmapFromImageOnColor(GetImageFilePath(L"LED_hilite_16.png"), colour);
  if (!bitmap) return -1;
  int width = 0, height = 0;
  GetBitmapSize(bitmap, width, height);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  const RECT all{0, 0, width, height};
  // A bitmap created without bits has undefined contents, so the mask is painted. Black mask bits
  // make the icon opaque everywhere.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The mask has to leave the DC before it is used for the icon and deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  HICON icon = CreateIconFromBitmaps(bitmap, mask);
  if (!icon) return -1;
  const int image = ImageList_AddIcon(list, icon);
  // The image list holds its own copy of the icon.
  DestroyIcon(icon);
  return image;
}

}  // namespace gearconsole
