/*
 * Turns a bitmap into a window region by scanning each row for runs of pixels outside a colour
 * range, then uses that region to shape and paint a picture window. BitmapToRegion hands one
 * rectangle per run to RegionBuilder, which batches them in a movable memory block and merges the
 * batches into one region. PaintShapedPicture rebuilds the region whenever it paints a picture,
 * but sets it on the window only when it differs. The remaining functions find or create such a
 * window, place it and read the cursor.
 */
#include "ShapedPicture.h"

#include <algorithm>

namespace orn {

namespace {

constexpr DWORD kRectsPerGrowth = 100;
// Add flushes at this count, so room stops growing at 2000 rectangles.
constexpr DWORD kRectsPerRegion = 2000;

// Open must succeed before Add or Flush. A last Flush must follow the final Add, or the unfinished
// batch is missing from accumulated. The destructor frees the block but not accumulated, which the
// builder's user must take over or delete.
struct RegionBuilder {
  HGLOBAL block = nullptr;
  DWORD room = kRectsPerGrowth;
  HRGN accumulated = nullptr;

  bool Open() {
    block = GlobalAlloc(GMEM_MOVEABLE, sizeof(RGNDATAHEADER) + room * sizeof(RECT));
    if (!block) return false;
    Reset();
    return true;
  }
  RGNDATA* Data() { return static_cast<RGNDATA*>(GlobalLock(block)); }
  void Reset() {
    RGNDATA* data = Data();
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = 0;
    data->rdh.nRgnSize = 0;
    // An inverted box: the first rectangle's left and top replace the huge values, its right and
    // bottom the zeros.
    SetRect(&data->rdh.rcBound, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0);
    GlobalUnlock(block);
  }
  bool Add(const RECT& r) {
    RGNDATA* data = Data();
    if (data->rdh.nCount >= room) {
      // Unlocked first because reallocation may move the block, so the pointer is fetched again
      // afterwards. The 101st rectangle of the first batch raises room from 100 to 200.
      GlobalUnlock(block);
      room += kRectsPerGrowth;
      HGLOBAL grown = GlobalReAlloc(block, sizeof(RGNDATAHEADER) + room * sizeof(RECT), GMEM_MOVEABLE);
      // A failed GlobalReAlloc leaves the old block valid, and the destructor still frees it.
      if (!grown) return false;
      block = grown;
      data = Data();
    }
    RECT* rects = reinterpret_cast<RECT*>(data->Buffer);
    rects[data->rdh.nCount++] = r;
    RECT& b = data->rdh.rcBound;
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
    const bool full = data->rdh.nCount >= kRectsPerRegion;
    GlobalUnlock(block);
    if (full) Flush();
    return true;
  }
  void Flush() {
    RGNDATA* data = Data();
    if (data->rdh.nCount) {
      HRGN part = ExtCreateRegion(nullptr, sizeof(RGNDATAHEADER) + room * sizeof(RECT), data);
      if (part) {
        if (accumulated) {
          CombineRgn(accumulated, accumulated, part, RGN_OR);
          DeleteObject(part);
        } else {
          accumulated = part;
        }
      }
    }
    GlobalUnlock(block);
    Reset();
  }
  ~RegionBuilder() {
    if (block) GlobalFree(block);
  }
};

}  // namespace

// A bitmap with every pixel inside the colour range also gives null, since no rectangle is added.
// The caller owns the returned region.
HRGN BitmapToRegion(HBITMAP bitmap, COLORREF key, COLORREF tolerance) {
  if (!bitmap) return nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  if (!memory) return nullptr;
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = info.bmWidth;
  header.biHeight = info.bmHeight;  // bottom-up
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(memory, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  HRGN result = nullptr;
  if (section && bits) {
    HGDIOBJ oldSection = SelectObject(memory, section);
    if (HDC source = CreateCompatibleDC(memory)) {
      BITMAP sectionInfo{};
      GetObjectW(section, sizeof(sectionInfo), &sectionInfo);
      const LONG stride = (sectionInfo.bmWidthBytes + 3) & ~3;
      HGDIOBJ oldSource = SelectObject(source, bitmap);
      BitBlt(memory, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
      const BYTE lo[3] = {GetRValue(key), GetGValue(key), GetBValue(key)};
      const BYTE add[3] = {GetRValue(tolerance), GetGValue(tolerance), GetBValue(tolerance)};
      BYTE hi[3];
      // Clamped so that 250 + 10 gives 255 instead of wrapping to 4.
      for (int i = 0; i < 3; ++i) hi[i] = static_cast<BYTE>(std::min(255, lo[i] + add[i]));
      RegionBuilder builder;
      bool ok = builder.Open();
      // The top picture row is last in memory: with 10 rows of 40 bytes it starts at offset 360,
      // and the pointer steps backwards as y grows.
      const BYTE* row = static_cast<const BYTE*>(bits) + (info.bmHeight - 1) * stride;
      for (LONG y = 0; ok && y < info.bmHeight; ++y, row -= stride) {
        auto transparent = [&](LONG x) {
          const BYTE* p = row + 4 * x;
          for (int i = 0; i < 3; ++i)
            if (p[i] < lo[i] || p[i] > hi[i]) return false;
          return true;
        };
        for (LONG x = 0; ok && x < info.bmWidth; ++x) {
          const LONG start = x;
          while (x < info.bmWidth && !transparent(x)) ++x;
          // Right and bottom are exclusive: opaque pixels 3 to 5 of row y become {3, y, 6, y + 1}.
          if (x > start) ok = builder.Add({start, y, x, y + 1});
        }
      }
      if (ok) {
        builder.Flush();
        result = builder.accumulated;
      } else if (builder.accumulated) {
        DeleteObject(builder.accumulated);
      }
      SelectObject(source, oldSource);
      DeleteDC(source);
    }
    // The section must be out of the DC before DeleteObject can delete it.
    SelectObject(memory, oldSection);
  }
  if (section) DeleteObject(section);
  DeleteDC(memory);
  return result;
}

bool PaintShapedPicture(HWND window, HBITMAP picture, HPALETTE* palette) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (dc && palette && !*palette) *palette = CreateHalftonePalette(dc);
  bool painted = false;
  if (dc && picture) {
    painted = true;
    // With both arguments white, the clamped range is 255 to 255 per channel, so only pure white
    // is transparent.
    HRGN region = BitmapToRegion(picture, 0xFFFFFF, 0xFFFFFF);
    // A region set anew repaints the window: only a changed one is set, so
    // that painting does not ask for painting again.
    HRGN current = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn returns ERROR for a window without a region, so the first paint takes the path
    // that sets one.
    const bool same = region && current && GetWindowRgn(window, current) != ERROR && EqualRgn(current, region);
    if (current) DeleteObject(current);
    if (same) {
      DeleteObject(region);
      region = nullptr;
    }
    // After a successful SetWindowRgn the system owns the region, so it must not be deleted here.
    if (same || (region && SetWindowRgn(window, region, TRUE))) {
      if (HDC memory = CreateCompatibleDC(dc)) {
        HPALETTE oldPalette = nullptr, oldMemoryPalette = nullptr;
        const bool paletteDevice = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) && palette && *palette;
        if (paletteDevice) {
          oldPalette = SelectPalette(dc, *palette, FALSE);
          RealizePalette(dc);
          oldMemoryPalette = SelectPalette(memory, *palette, FALSE);
        }
        HGDIOBJ old = SelectObject(memory, picture);
        const RECT& r = ps.rcPaint;
        // Source and target share coordinates: the picture sits unscaled at the client origin, and
        // only the invalid part is copied.
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
        SelectObject(memory, old);
        if (paletteDevice) {
          SelectPalette(memory, oldMemoryPalette, FALSE);
          SelectPalette(dc, oldPalette, FALSE);
        }
        DeleteDC(memory);
      }
    } else if (region) {
      DeleteObject(region);  // the window did not take it
    }
  }
  EndPaint(window, &ps);
  return painted;
}

HWND CreateMarkerWindow(HINSTANCE instance, const wchar_t* name, WNDPROC procedure, const RECT& rect, void* object,
                        bool ownProcessOnly) {
  // Each search resumes after the previous match, so windows of other processes can be skipped.
  for (HWND existing = nullptr; (existing = FindWindowExW(nullptr, existing, name, name)) != nullptr;) {
    DWORD process = 0;
    GetWindowThreadProcessId(existing, &process);
    if (!ownProcessOnly || process == GetCurrentProcessId()) return existing;
  }
  // Without a module handle the call is a pure lookup.
  if (!instance) return nullptr;
  WNDCLASSW known{};
  // Registering a class twice fails, so a known one is reused with the window procedure it already
  // has.
  if (!GetClassInfoW(instance, name, &known)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.lpszClassName = name;
    if (!RegisterClassExW(&wc)) return nullptr;
  }
  // Created without WS_VISIBLE, so it stays hidden until shown, as PlaceMarkerWindow does.
  return CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, name, name, WS_POPUP, rect.left, rect.top,
                         rect.right - rect.left + 1, rect.bottom - rect.top + 1, nullptr, nullptr, instance, object);
}

// For {100, 50, 199, 99} the window covers 100 by 50 pixels and the cursor goes to (120, 65).
void PlaceMarkerWindow(HWND window, const RECT& rect) {
  MoveWindow(window, rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1, TRUE);
  ShowWindow(window, SW_SHOWNA);
  SetCursorPos(rect.left + 20, rect.top + 15);
}

POINT CursorPositionOrOrigin() {
  POINT p{};
  if (!GetCursorPos(&p)) p = {0, 0};
  return p;
}

}  // namespace orn
