// Small drawing, image-path and trace functions the pages, controls and
// frame share.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace gearconsole {

// CreateFontW with that height, weight and underline: not italic, ANSI,
// proof quality, Swiss family. The caller deletes it.
HFONT CreateFontSimple(const wchar_t* face, int height, int weight, bool underline);
// A font of the font's description with the underline as given; null
// without a font or when it cannot be made. The caller deletes it.
HFONT CreateFontLike(HFONT font, bool underline);
// The [Paths] "ImagesFilePath" folder, or the program's folder with
// "Images\", joined with the name; the file is not looked for.
std::wstring GetImageFilePath(const std::wstring& name);
// Folder and name joined by exactly one backslash.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
// The text line by line from the rectangle's top-left corner, as many
// blank-separated words a line as fit; the last line that fits (or an
// overlong word) ends in an ellipsis.
void DrawWordWrappedText(HDC dc, const RECT& rect, const std::wstring& text);
// The icon's colour bitmap's size (0 by 0 without one), as GetBitmapSize
// (ImgHolder.h) measures a bitmap.
void GetIconSize(HICON icon, int& width, int& height);
// In place, ascending or (without the flag) descending.
void SortIntList(std::vector<int>& list, bool ascending);
// False for an empty path.
bool IsExistingFile(const std::wstring& path);
// A file or folder of that name is found.
bool IsExistingPath(const std::wstring& path);
// The folder exists or was made (one level).
bool EnsureFolder(const std::wstring& path);
// The text before the last dot (which may be in a folder name), else all.
std::wstring RemoveExtension(const std::wstring& path);
// The text after the last backslash, else all.
std::wstring GetFileNamePart(const std::wstring& path);
// A string-table text with its first field ("%s" or "%d", as named) filled
// with the value; the text itself is never taken as a format.
std::wstring FillField(std::wstring text, const wchar_t* field, const std::wstring& value);
// The text without the blanks, tabs and line ends around it.
std::wstring TrimBlanks(const std::wstring& text);
// Formatted (wvsprintfW) to the debugger output.
void TraceDebugString(const wchar_t* format, ...);

// "LED_hilite_16.png" over the colour, as an icon with an all-black mask,
// added to the image list: its index, -1 when it cannot be made.
int AddLedColourImage(HIMAGELIST list, COLORREF colour);
// An icon (not a cursor) of the two bitmaps, which it deletes; none on
// failure.
HICON CreateIconFromBitmaps(HBITMAP colour, HBITMAP mask);
// The icon's own bitmaps, the caller's to delete; none on failure.
HBITMAP GetIconMaskBitmap(HICON icon);
HBITMAP GetIconColorBitmap(HICON icon);

}  // namespace gearconsole
