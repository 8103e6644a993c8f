#include "WindowPicture.h"

#include <algorithm>

#include "BandText.h"
#include "CaptureWindows.h"
#include "FileName.h"
#include "PlaceHolderWindow.h"
#include "Settings.h"
#include "Spans.h"

namespace taskhop {

namespace {

constexpr wchar_t kFolderName[] = L"{6858401D-7D6C-482c-B108-64AAE0B0A7E8}";

SIZE_T RowBytes(int width, int bitsPerPixel) {
  return ((static_cast<SIZE_T>(width) * bitsPerPixel + 31) / 32) * 4;
}

}  // namespace

int ScreenBitsPerPixel() {
  HDC screen = GetDC(nullptr);
  const int bpp = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return bpp;
}

CStdStr<wchar_t> WindowPicture::TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  CStdStr<wchar_t> folder = temp;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return folder + kFolderName + L"\\";
}

void WindowPicture::DeleteTempFiles() {
  const CStdStr<wchar_t> folder = TempFolder();
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"LAS*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const CStdStr<wchar_t> path = folder + found.cFileName;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void WindowPicture::EnsureTempMapping(SIZE_T bytes) {
  if (!file) {
    CFileName folder(TempFolder().c_str());
    folder.CreateDirectoryW(true);
    if (!GetTempFileNameW(TempFolder().c_str(), L"LAS*.*", 0, filePath)) filePath[0] = 0;
    file = CreateFileW(filePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY, nullptr);
  }
  // A file that could not be opened stays failed: the system holds this
  // picture's pixels from then on.
  if (file == INVALID_HANDLE_VALUE || (mapping && mappingSize >= bytes)) return;
  if (view) UnmapViewOfFile(view);
  if (mapping) CloseHandle(mapping);
  view = nullptr;
  mapping = nullptr;
  mappingSize = 0;
  const ULONGLONG size = std::max<ULONGLONG>(bytes, 4096);
  mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                               static_cast<DWORD>(size), nullptr);
  if (mapping) view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (!view) {
    // The file goes with the failed mapping: the next try makes one anew.
    if (mapping) CloseHandle(mapping);
    mapping = nullptr;
    CloseHandle(file);
    file = nullptr;
    if (filePath[0]) DeleteFileW(filePath);
    filePath[0] = 0;
    return;
  }
  mappingSize = static_cast<SIZE_T>(size);
}

void WindowPicture::DeleteBitmap() {
  if (bitmap) DeleteObject(bitmap);
  bitmap = nullptr;
  bits = nullptr;
  created = false;
}

void WindowPicture::Create() {
  DeleteBitmap();
  if (width <= 0 || height <= 0) return;
  if (bitsPerPixel == 16 || bitsPerPixel == 32) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(static_cast<SIZE_T>(width) * height * bitsPerPixel / 8);
    info.bmiHeader.biXPelsPerMeter = 100;
    info.bmiHeader.biYPelsPerMeter = 100;
    // The mapping is sized from the bitmap, so a picture of a large virtual
    // screen fits as well as a small one.
    EnsureTempMapping(RowBytes(width, bitsPerPixel) * height);
    HDC dc = CreateCompatibleDC(nullptr);
    void* pixels = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, mapping, 0);
    DeleteDC(dc);
    if (!bitmap) return;
    bits = static_cast<unsigned char*>(pixels);
    BITMAP described{};
    GetObjectW(bitmap, sizeof(described), &described);
    rowStride = described.bmWidthBytes / (bitsPerPixel / 8);
  } else {
    HDC screen = GetDC(nullptr);
    bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    if (!bitmap) return;
    rowStride = width;
  }
  created = true;
}

void WindowPicture::Resize(int newWidth, int newHeight, int newBitsPerPixel) {
  if (newWidth == width && newHeight == height && newBitsPerPixel == bitsPerPixel) return;
  DeleteBitmap();
  width = newWidth;
  height = newHeight;
  bitsPerPixel = newBitsPerPixel == -1 ? ScreenBitsPerPixel() : newBitsPerPixel;
  Create();
}

void WindowPicture::Release() {
  DeleteBitmap();
  if (view) UnmapViewOfFile(view);
  if (mapping) CloseHandle(mapping);
  if (file && file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    SetFileAttributesW(filePath, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(filePath);
  }
  view = nullptr;
  mapping = nullptr;
  file = nullptr;
  mappingSize = 0;
  filePath[0] = 0;
}

HDC WindowPicture::BeginDraw() {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bitmap);
  return dc;
}

void WindowPicture::EndDraw(HDC dc) { DeleteDC(dc); }

COLORREF WindowPicture::PixelRgb(int x, int y) const {
  if (!bits || x < 0 || y < 0 || x >= width || y >= height) return 0;
  if (bitsPerPixel == 32) {
    const unsigned char* p = bits + (static_cast<SIZE_T>(y) * rowStride + x) * 4;
    return (p[2] << 16) | (p[1] << 8) | p[0];
  }
  if (bitsPerPixel == 16) {
    const WORD p = reinterpret_cast<const WORD*>(bits)[static_cast<SIZE_T>(y) * rowStride + x];
    return (((p >> 10) & 31) << 19) | (((p >> 5) & 31) << 11) | ((p & 31) << 3);
  }
  return 0;
}

void WindowPicture::CopyTo(WindowPicture& target, int x, int y) {
  if (!created || !target.created) return;
  HDC from = BeginDraw(), to = target.BeginDraw();
  BitBlt(to, x, y, width, height, from, 0, 0, SRCCOPY);
  target.EndDraw(to);
  EndDraw(from);
}

void WindowPicture::DrawTo(HDC dc, int x, int y) {
  if (!created) return;
  HDC from = BeginDraw();
  BitBlt(dc, x, y, width, height, from, 0, 0, SRCCOPY);
  EndDraw(from);
}

void WindowPicture::StretchTo(WindowPicture& target, int left, int top, int right, int bottom) {
  if (!created || !target.created) return;
  if (bitsPerPixel == target.bitsPerPixel && (bitsPerPixel == 16 || bitsPerPixel == 32)) {
    StretchSoftware(target, left, top, right, bottom);
    return;
  }
  HDC from = BeginDraw(), to = target.BeginDraw();
  StretchBlt(to, left, top, right - left, bottom - top, from, 0, 0, width, height, SRCCOPY);
  target.EndDraw(to);
  EndDraw(from);
}

void WindowPicture::StretchSoftware(WindowPicture& target, int x0, int y0, int x1, int y1) {
  if (x1 - x0 < 1 || y1 - y0 < 1 || !bits || !target.bits) return;
  const long long vstep = static_cast<long long>(height) * 65536 / (y1 - y0);
  const long long hstep = static_cast<long long>(rowStride) * 65536 / (x1 - x0);
  int rows = y1 >= target.height ? target.height - y0 - 1 : y1 - y0;
  int columns = x1 >= target.rowStride ? target.rowStride - x0 - 1 : x1 - x0;
  const int firstRow = std::max(0, -y0), firstColumn = std::max(0, -x0);
  const int bytes = bitsPerPixel / 8;
  PaintedMask* mask = PaintedMask::Active();
  for (int r = firstRow; r < rows; ++r) {
    const int y = y0 + r;
    if (y >= target.height) break;
    const long long sourceRow = (r * vstep) >> 16;
    if (sourceRow >= height) break;
    const unsigned char* from = bits + static_cast<SIZE_T>(sourceRow) * rowStride * bytes;
    unsigned char* to = target.bits + static_cast<SIZE_T>(y) * target.rowStride * bytes;
    auto copy = [&](int c0, int c1) {  // columns relative to x0, right to left
      for (int c = c1 - 1; c >= c0; --c) {
        const long long sourceColumn = (c * hstep) >> 16;
        std::copy_n(from + sourceColumn * bytes, bytes, to + static_cast<SIZE_T>(x0 + c) * bytes);
      }
    };
    const int start = x0 + firstColumn, end = x0 + columns;
    if (start >= end) continue;
    if (mask && y < mask->Height()) {
      int c0 = 0, c1 = 0;
      for (auto it = mask->FirstFree(y, start, end, c0, c1); !mask->AtEnd(y, it);
           it = mask->NextFree(it, y, start, end, c0, c1))
        if (c0 < c1) copy(c0 - x0, c1 - x0);
      mask->MarkPainted(y, start, end);
    } else {
      copy(firstColumn, columns);
    }
  }
}

void WindowPicture::FillDarkGray() {
  if (!created) return;
  HDC dc = BeginDraw();
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(DKGRAY_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 0, 0, width + 1, height + 1);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  EndDraw(dc);
}

void WindowPicture::ScaleFrom(WindowPicture& source, int newWidth, int newHeight) {
  width = newWidth;
  height = newHeight;
  bitsPerPixel = source.bitsPerPixel;
  Create();
  if (!created || !source.bits || !bits || (bitsPerPixel != 16 && bitsPerPixel != 32)) return;
  long long xs = 1, ys = 1;
  if (width) xs = (static_cast<long long>(source.width) << 16) / width;
  if (height) ys = (static_cast<long long>(source.height) << 16) / height;
  auto clampRow = [&](long long v) { return std::min<long long>(v, source.height - 1); };
  auto clampColumn = [&](long long v) { return std::min<long long>(v, source.width - 1); };
  for (int i = 0; i < height; ++i) {
    const long long r0 = clampRow((ys / 4 + i * ys) >> 16), r1 = clampRow((ys - ys / 4 + i * ys) >> 16);
    for (int j = 0; j < width; ++j) {
      const long long c0 = clampColumn((xs / 4 + j * xs) >> 16), c1 = clampColumn((xs - xs / 4 + j * xs) >> 16);
      if (bitsPerPixel == 32) {
        auto at = [&](long long r, long long c) { return source.bits + (r * source.rowStride + c) * 4; };
        const unsigned char *a = at(r0, c0), *b = at(r0, c1), *c = at(r1, c0), *d = at(r1, c1);
        unsigned char* out = bits + (static_cast<SIZE_T>(i) * rowStride + j) * 4;
        for (int k = 0; k < 3; ++k) out[k] = static_cast<unsigned char>((a[k] + b[k] + c[k] + d[k]) >> 2);
      } else {
        const WORD* s = reinterpret_cast<const WORD*>(source.bits);
        const WORD px[4] = {s[r0 * source.rowStride + c0], s[r0 * source.rowStride + c1],
                            s[r1 * source.rowStride + c0], s[r1 * source.rowStride + c1]};
        WORD out = 0;
        for (int shift : {0, 5, 10}) {
          int sum = 0;
          for (WORD p : px) sum += (p >> shift) & 31;
          out |= static_cast<WORD>(((sum >> 2) & 31) << shift);
        }
        reinterpret_cast<WORD*>(bits)[static_cast<SIZE_T>(i) * rowStride + j] = out;
      }
    }
  }
}

void WindowPicture::CaptureBlank(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_PAINT, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  RECT rect{};
  GetWindowRect(window, &rect);
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  bitsPerPixel = ScreenBitsPerPixel();
  Create();
  FillDarkGray();
}

void WindowPicture::DrawTitleBand(const CStdStr<wchar_t>& text) {
  if (!created) return;
  HDC dc = BeginDraw();
  RECT band{0, 0, width, height};
  if (height > 20) {
    band.top = height / 2 - 30;
    band.bottom = height / 2 + 30;
  }
  DrawBandText(dc, band, text.c_str(), 48, true, true);
  EndDraw(dc);
}

RECT WindowPicture::Snapshot(HWND window, bool minimised, const CStdStr<wchar_t>& title, bool noTitleBand) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  GetWindowPlacement(window, &placement);
  RECT result = placement.rcNormalPosition;
  wchar_t text[261] = {};
  GetWindowTextW(window, text, 261);

  if (CaptureWindows* service = CaptureWindows::Existing()) {
    if (service->CopyCapture(window, *this, result)) return result;
  }

  RECT rect{};
  GetWindowRect(window, &rect);
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  if (minimised) {
    width = result.right - result.left;
    height = result.bottom - result.top;
    if (width < 200 || height < 100) {
      width = 400;
      height = 200;
      result.right = result.left + 400;
      result.bottom = result.top + 200;
    }
  }
  if (bitsPerPixel == -1) bitsPerPixel = ScreenBitsPerPixel();
  Create();
  if (!created) return result;

  Settings* settings = Settings::Instance();
  HDC dc = BeginDraw();
  if (minimised) {
    if (PlaceHolderWindow* placeholder = settings->GetPlaceholderWindow()) {
      placeholder->SetUp(title, width, height, window);
      settings->PrintWindow(placeholder->Handle(), dc, 0);
      placeholder->Park();
    }
  } else {
    settings->PrintWindow(window, dc, 0);
    RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
  }
  EndDraw(dc);
  if (!noTitleBand && settings->IsWindowTextOverWindow()) DrawTitleBand(text);
  return result;
}

template <class Kernel>
void WindowPicture::Fill(const ZBufferList& zbuffer, int depth, int x, int y, int w, int h, float tl, float tr,
                         float bl, float br, Kernel kernel) {
  if (!bits || (bitsPerPixel != 16 && bitsPerPixel != 32)) return;
  if (x + w <= 0 || y + h <= 0 || x > width || y > height || w <= 0 || h <= 0) return;
  auto level = [](float v) { return std::clamp(static_cast<int>(v * 7936), 0, 7936); };
  int TL = level(tl), TR = level(tr), BL = level(bl), BR = level(br);
  if (x < 0) {
    const int stepTop = (TR - TL) / w, stepBottom = (BR - BL) / w;
    TL += -x * stepTop;
    BL += -x * stepBottom;
    w = x + w;
    x = 0;
  }
  if (x + w >= width) {
    const int stepTop = (TR - TL) / w, stepBottom = (BR - BL) / w;
    const int newWidth = width - x - 1, over = w - newWidth;
    TR -= over * stepTop;
    BR -= over * stepBottom;
    w = newWidth;
  }
  if (w <= 0) return;
  const int stepLeft = (BL - TL) / h, stepRight = (BR - TR) / h;
  int L = TL, R = TR;
  if (y < 0) {
    L += -y * stepLeft;
    R += -y * stepRight;
    h = y + h;
    y = 0;
  }
  const int rows = y + h > height ? height - y : h;
  const int bytes = bitsPerPixel / 8;
  for (int r = 0; r < rows; ++r, L += stepLeft, R += stepRight) {
    const int row = y + r;
    if (row >= zbuffer.Height()) break;
    const int step = (R - L) / w;
    unsigned char* line = bits + static_cast<SIZE_T>(row) * rowStride * bytes;
    for (auto it = zbuffer.FirstBelow(row, depth, x, x + w); !zbuffer.AtEnd(row, it);
         it = zbuffer.NextBelow(it, row, depth, x, x + w)) {
      int c0 = x, c1 = x + w;
      if (!ZBufferList::ClipSpan(*it, c0, c1) || c0 >= c1) continue;
      kernel(line, c0, c1 - c0, L + (c0 - x) * step, step);
    }
  }
}

namespace {

// Bits 8 to 15 of the level accumulator select the table row; anything
// beyond the table's 32 rows is held at the last.
inline int LevelOf(unsigned accumulator) { return std::min<unsigned>((accumulator >> 8) & 0xFF, 31); }

}  // namespace

void WindowPicture::ShadeRect(const ZBufferList& zbuffer, int depth, int x, int y, int w, int h, float topLeft,
                              float topRight, float bottomLeft, float bottomRight) {
  const auto& table = RemapManager::Instance().brightness;
  const bool wide = bitsPerPixel == 32;
  Fill(zbuffer, depth, x, y, w, h, topLeft, topRight, bottomLeft, bottomRight,
       [&](unsigned char* line, int start, int count, int level, int step) {
         unsigned accumulator = static_cast<unsigned>(level) & 0xFFFF;
         for (int i = 0; i < count; ++i, accumulator = (accumulator + step) & 0xFFFF) {
           const unsigned char* row = table[LevelOf(accumulator)];
           if (wide) {
             unsigned char* p = line + static_cast<SIZE_T>(start + i) * 4;
             p[0] = row[p[0]];
             p[1] = row[p[1]];
             p[2] = row[p[2]];
           } else {
             WORD& p = reinterpret_cast<WORD*>(line)[start + i];
             WORD out = 0;
             for (int shift : {0, 5, 10}) out |= static_cast<WORD>((row[((p >> shift) & 31) * 8] >> 3) << shift);
             p = out;
           }
         }
       });
}

void WindowPicture::TintRect(const ZBufferList& zbuffer, const unsigned char (*table)[256][4], int depth, int x,
                             int y, int w, int h, float topLeft, float topRight, float bottomLeft,
                             float bottomRight) {
  const bool wide = bitsPerPixel == 32;
  Fill(zbuffer, depth, x, y, w, h, topLeft, topRight, bottomLeft, bottomRight,
       [&](unsigned char* line, int start, int count, int level, int step) {
         unsigned accumulator = static_cast<unsigned>(level) & 0xFFFF;
         for (int i = 0; i < count; ++i, accumulator = (accumulator + step) & 0xFFFF) {
           const unsigned char(*row)[4] = table[LevelOf(accumulator)];
           if (wide) {
             unsigned char* p = line + static_cast<SIZE_T>(start + i) * 4;
             p[2] = row[p[2]][0];
             p[1] = row[p[1]][1];
             p[0] = row[p[0]][2];
           } else {
             WORD& p = reinterpret_cast<WORD*>(line)[start + i];
             const int red = (p >> 10) & 31, green = (p >> 5) & 31, blue = p & 31;
             p = static_cast<WORD>(((row[red * 8][0] >> 3) << 10) | ((row[green * 8][1] >> 3) << 5) |
                                   (row[blue * 8][2] >> 3));
           }
         }
       });
}

}  // namespace taskhop
