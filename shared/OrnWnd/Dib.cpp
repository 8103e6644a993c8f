#include "Dib.h"

#include <vector>

#include "FileName.h"

namespace {

HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

int BitsPerPixel(HBITMAP bitmap, int* width = nullptr, int* height = nullptr) {
  BITMAP info{};
  if (!GetObjectW(bitmap, sizeof(info), &info)) return 0;
  if (width) *width = info.bmWidth;
  if (height) *height = info.bmHeight;
  return info.bmPlanes * info.bmBitsPixel;
}

bool IsDibSection(HBITMAP bitmap) {
  DIBSECTION section{};
  return GetObjectW(bitmap, sizeof(section), &section) == sizeof(section);
}

// 256 palette entries from the bitmap's colour table.
HPALETTE PaletteFromColorTable(HBITMAP bitmap) {
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RGBQUAD table[256] = {};
  GetDIBColorTable(memory, 0, 256, table);
  SelectObject(memory, old);
  DeleteDC(memory);
  std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = 256;
  for (int i = 0; i < 256; ++i)
    palette->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  return CreatePalette(palette);
}

HPALETTE HalftonePalette() {
  HDC screen = GetDC(nullptr);
  HPALETTE palette = CreateHalftonePalette(screen);
  ReleaseDC(nullptr, screen);
  return palette;
}

HPALETTE CopyPalette(HPALETTE source) {
  if (!source) return nullptr;
  WORD count = 0;
  if (!GetObjectW(source, sizeof(count), &count) || count == 0) return nullptr;
  std::vector<BYTE> block(sizeof(LOGPALETTE) + (count - 1) * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = count;
  GetPaletteEntries(source, 0, count, palette->palPalEntry);
  return CreatePalette(palette);
}

}  // namespace

// ---------------------------------------------------------------------------
CStdStr<wchar_t> TDib::s_strImagesDir;
bool TDib::s_bSupportOEM = false;

TDib::TDib() = default;
TDib::TDib(HBITMAP bitmap) { loadResource(bitmap); }
TDib::TDib(const wchar_t* file, BOOL map3D, BOOL dibSection) { loadResource(file, map3D, dibSection); }
TDib::TDib(HINSTANCE module, WORD id, BOOL map3D, BOOL dibSection) {
  loadResource(module, id, map3D, dibSection);
}

// Handles are copied, never shared: each object deletes its own.
TDib::TDib(const TDib& other) { *this = other; }

TDib& TDib::operator=(const TDib& other) {
  if (this == &other) return *this;
  UnInit();
  if (other.m_hBitmap) {
    const UINT flags = IsDibSection(other.m_hBitmap) ? LR_CREATEDIBSECTION : 0;
    m_hBitmap = static_cast<HBITMAP>(CopyImage(other.m_hBitmap, IMAGE_BITMAP, 0, 0, flags));
  }
  m_hPalette = CopyPalette(other.m_hPalette);
  if (m_hBitmap) {
    m_width = other.m_width;
    m_height = other.m_height;
  }
  return *this;
}

TDib::~TDib() { UnInit(); }

void TDib::UnInit() {
  if (m_hBitmap) DeleteObject(m_hBitmap);
  if (m_hPalette) DeleteObject(m_hPalette);
  m_hBitmap = nullptr;
  m_hPalette = nullptr;
  m_width = m_height = 0;
}

BOOL TDib::loadResource(HBITMAP bitmap) {
  UnInit();
  if (!bitmap) return FALSE;
  m_hBitmap = bitmap;
  const int bits = BitsPerPixel(bitmap, &m_width, &m_height);
  if (IsDibSection(bitmap) && bits <= 8) m_hPalette = PaletteFromColorTable(bitmap);
  if (!m_hPalette) m_hPalette = HalftonePalette();
  return m_hPalette != nullptr;
}

BOOL TDib::loadResource(const wchar_t* file, BOOL map3D, BOOL dibSection) {
  UnInit();
  UINT flags = LR_LOADFROMFILE;
  if (dibSection) flags |= LR_CREATEDIBSECTION;
  if (map3D) flags |= LR_LOADMAP3DCOLORS;
  auto bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, file, IMAGE_BITMAP, 0, 0, flags));
  if (!bitmap) return FALSE;
  return loadResource(bitmap);
}

BOOL TDib::loadResource(HINSTANCE module, WORD id, BOOL map3D, BOOL dibSection) {
  UnInit();
  if (s_bSupportOEM) {
    const CString file = GetResourceFileFromId(id, L".bmp");
    if (!file.IsEmpty() && loadResource(file, map3D, dibSection)) return TRUE;
  }
  UINT flags = 0;
  if (dibSection) flags |= LR_CREATEDIBSECTION;
  if (map3D) flags |= LR_LOADMAP3DCOLORS;
  auto bitmap = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, flags));
  if (!bitmap) return FALSE;
  return loadResource(bitmap);
}

CString TDib::GetResourceFileFromId(WORD id, const wchar_t* extension) {
  if (s_strImagesDir.IsEmpty()) return CString();
  wchar_t number[8] = {};
  swprintf(number, 8, L"%u", static_cast<unsigned>(id));
  CFileName candidate;
  if (!CFileName(s_strImagesDir).GetDrive().IsEmpty()) {
    candidate = CFileName(s_strImagesDir.c_str(), number, extension);
  } else {
    const CStdStr<wchar_t> relative = s_strImagesDir + number;
    candidate = CFileName(OwnModule(), relative.c_str(), extension);
  }
  return candidate.Exists() ? CString(candidate.c_str()) : CString();
}

const wchar_t* TDib::GetImagesDir() { return s_strImagesDir.c_str(); }
void TDib::SetImagesDir(const wchar_t* folder) { s_strImagesDir = folder ? folder : L""; }
BOOL TDib::GetOEMSupport() { return s_bSupportOEM; }
void TDib::SetOEMSupport(BOOL support) { s_bSupportOEM = support != FALSE; }

BOOL TDib::draw(HDC dc, RECT rect, BOOL restorePalette) {
  if (!m_hBitmap) return TRUE;
  HPALETTE previous = m_hPalette ? SelectPalette(dc, m_hPalette, FALSE) : nullptr;
  if (m_hPalette) RealizePalette(dc);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, m_hBitmap);
  StretchBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, m_width,
             m_height, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  if (restorePalette && previous) SelectPalette(dc, previous, FALSE);
  return TRUE;
}

BOOL TDib::drawTransparent(HDC dc, RECT rect, COLORREF transparent) {
  if (!m_hBitmap) return TRUE;
  HDC memory = CreateCompatibleDC(dc);
  HBITMAP canvas = CreateCompatibleBitmap(dc, m_width, m_height);
  HGDIOBJ old = SelectObject(memory, canvas);
  draw(memory, RECT{0, 0, m_width, m_height}, TRUE);
  TransparentBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, memory, 0, 0, m_width,
                 m_height, transparent);
  SelectObject(memory, old);
  DeleteObject(canvas);
  DeleteDC(memory);
  return TRUE;
}

BOOL TDib::SelectRealizePalette(HWND window) {
  HDC dc = GetDC(window);
  HPALETTE previous = SelectPalette(dc, m_hPalette, FALSE);
  RealizePalette(dc);
  SelectPalette(dc, previous, FALSE);
  RealizePalette(dc);
  ReleaseDC(window, dc);
  InvalidateRect(window, nullptr, TRUE);
  return TRUE;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CDibWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CDibWnd::CDibWnd() = default;

CDibWnd::~CDibWnd() {
  if (m_hBitmap) DeleteObject(m_hBitmap);
  if (m_hPalette) DeleteObject(m_hPalette);
}

BOOL CDibWnd::SetDib(HINSTANCE module, WORD id, BOOL paletteFromTable, BOOL map3D, COLORREF transparent) {
  m_transparent = transparent;
  UINT flags = LR_CREATEDIBSECTION;
  if (map3D) flags |= LR_LOADMAP3DCOLORS;
  return SetDib(static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, flags)),
                paletteFromTable);
}

BOOL CDibWnd::SetDib(const wchar_t* file, BOOL paletteFromTable, BOOL map3D, COLORREF transparent) {
  m_transparent = transparent;
  UINT flags = LR_CREATEDIBSECTION | LR_DEFAULTSIZE | LR_LOADFROMFILE;
  if (map3D) flags |= LR_LOADMAP3DCOLORS;
  return SetDib(static_cast<HBITMAP>(LoadImageW(nullptr, file, IMAGE_BITMAP, 0, 0, flags)), paletteFromTable);
}

BOOL CDibWnd::SetDib(HBITMAP bitmap, BOOL paletteFromTable) {
  if (!bitmap) return FALSE;
  if (m_hBitmap) DeleteObject(m_hBitmap);
  if (m_hPalette) DeleteObject(m_hPalette);
  m_hBitmap = bitmap;
  m_hPalette = nullptr;
  const int bits = BitsPerPixel(bitmap, &m_width, &m_height);
  m_hPalette = (!paletteFromTable || bits > 8) ? HalftonePalette() : PaletteFromColorTable(bitmap);
  return m_hPalette != nullptr;
}

UINT CDibWnd::DoRealizePalette(BOOL redraw, BOOL foreground) {
  if (!m_hPalette) return 0;
  HDC dc = ::GetDC(m_hWnd);
  HPALETTE previous = SelectPalette(dc, m_hPalette, !foreground);
  const UINT changed = ::RealizePalette(dc);
  // Window, children, frame and background at once.
  if (changed && redraw)
    ::RedrawWindow(m_hWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW |
                       RDW_FRAME);
  SelectPalette(dc, previous, TRUE);
  ::ReleaseDC(m_hWnd, dc);
  return changed;
}

BOOL CDibWnd::OnQueryNewPalette() { return DoRealizePalette(TRUE, TRUE) != 0; }

LRESULT CDibWnd::OnPaletteChanged(HWND changer) {
  if (changer != m_hWnd) DoRealizePalette(TRUE, FALSE);
  return 0;
}

void CDibWnd::OnSetFocus() { DoRealizePalette(TRUE, TRUE); }

void CDibWnd::OnPaint() {
  CPaintDC dc(this);
  HPALETTE previousPalette = m_hPalette ? SelectPalette(dc, m_hPalette, FALSE) : nullptr;
  if (m_hPalette) ::RealizePalette(dc);
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  HGDIOBJ previous = memory.SelectObject(static_cast<HGDIOBJ>(m_hBitmap));
  if (m_hBitmap) {
    if (m_transparent == kNoTransparency) {
      dc.BitBlt(0, 0, m_width, m_height, &memory, 0, 0, SRCCOPY);
    } else {
      // A mask that is white where the bitmap has the transparent colour;
      // then bitmap ^ screen, & mask, ^ bitmap leaves the screen there.
      CImageDC mask(&memory, m_width, m_height, TRUE);
      const COLORREF background = ::SetBkColor(memory, m_transparent);
      mask.BitBlt(0, 0, m_width, m_height, &memory, 0, 0, SRCCOPY);
      ::SetBkColor(memory, background);
      const COLORREF text = ::SetTextColor(dc, RGB(0, 0, 0));
      const COLORREF back = ::SetBkColor(dc, RGB(255, 255, 255));
      dc.BitBlt(0, 0, m_width, m_height, &memory, 0, 0, SRCINVERT);
      dc.BitBlt(0, 0, m_width, m_height, &mask, 0, 0, SRCAND);
      dc.BitBlt(0, 0, m_width, m_height, &memory, 0, 0, SRCINVERT);
      ::SetTextColor(dc, text);
      ::SetBkColor(dc, back);
    }
  }
  if (previous) memory.SelectObject(previous);
  if (previousPalette) SelectPalette(dc, previousPalette, FALSE);
}

// ---------------------------------------------------------------------------
CImageDC::CImageDC() = default;

CImageDC::CImageDC(CDC* reference, int width, int height, BOOL monochrome) {
  Init(reference, width, height, monochrome);
}

CImageDC::~CImageDC() { Release(); }

void CImageDC::Release() {
  if (m_hDC && m_hOldBitmap) ::SelectObject(m_hDC, m_hOldBitmap);
  m_hOldBitmap = nullptr;
  m_width = m_height = 0;
  m_bitmap.DeleteObject();
  DeleteDC();
}

BOOL CImageDC::Init(CDC* reference, int width, int height, BOOL monochrome) {
  Release();
  m_width = width;
  m_height = height;
  if (!CreateCompatibleDC(reference)) return FALSE;
  if (monochrome)
    m_bitmap.CreateBitmap(width, height, 1, 1, nullptr);
  else if (reference)
    m_bitmap.CreateCompatibleBitmap(reference, width, height);
  if (!m_bitmap.GetSafeHandle()) return FALSE;
  m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap.GetSafeHandle());
  return m_hOldBitmap != nullptr;
}

BOOL CImageDC::PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
BOOL CImageDC::RectVisible(const RECT* rect) const { return ::RectVisible(m_hDC, rect); }

BOOL CImageDC::TextOut(int x, int y, const wchar_t* text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }

BOOL CImageDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count,
                          const int* widths) {
  return ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, widths);
}

CSize CImageDC::TabbedTextOut(int x, int y, const wchar_t* text, int count, int tabCount, const int* tabs,
                              int tabOrigin) {
  const LONG extent = ::TabbedTextOutW(m_hDC, x, y, text, count, tabCount, tabs, tabOrigin);
  return CSize(LOWORD(extent), HIWORD(extent));
}

int CImageDC::DrawText(const wchar_t* text, int count, RECT* rect, UINT format) {
  return ::DrawTextW(m_hDC, text, count, rect, format);
}

int CImageDC::DrawTextEx(wchar_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) {
  return ::DrawTextExW(m_hDC, text, count, rect, format, params);
}

BOOL CImageDC::GrayString(HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                          int height) {
  return ::GrayStringW(m_hDC, brush, output, data, count, x, y, width, height);
}

int CImageDC::Escape(int escape, int inputSize, const char* input, void* output) {
  return ::Escape(m_hDC, escape, inputSize, input, output);
}
