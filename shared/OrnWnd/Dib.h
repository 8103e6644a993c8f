// GDI bitmaps with their own palettes: a bitmap that can be replaced by an
// image file of a customisation folder, a child window that paints one
// bitmap, and a memory device context with its own bitmap.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "OrnWndApi.h"
#include "StdStr.h"

class ORNWND_API TDib {
 public:
  TDib();
  explicit TDib(HBITMAP bitmap);  // takes it over
  TDib(const wchar_t* file, BOOL map3D, BOOL dibSection);
  TDib(HINSTANCE module, WORD id, BOOL map3D, BOOL dibSection);
  // A copy owns copies of the bitmap and the palette.
  TDib(const TDib& other);
  TDib& operator=(const TDib& other);
  virtual ~TDib();

  // Takes the bitmap over; a palette from its colour table for a DIB section
  // of up to 8 bits, else a halftone palette. FALSE for null.
  BOOL loadResource(HBITMAP bitmap);
  BOOL loadResource(const wchar_t* file, BOOL map3D, BOOL dibSection);
  // With OEM support, a file of the images folder named by the id replaces
  // the module's resource.
  BOOL loadResource(HINSTANCE module, WORD id, BOOL map3D, BOOL dibSection);

  // The replacement file for a resource id, or empty.
  static CString GetResourceFileFromId(WORD id, const wchar_t* extension);
  static const wchar_t* GetImagesDir();
  static void SetImagesDir(const wchar_t* folder);
  static BOOL GetOEMSupport();
  static void SetOEMSupport(BOOL support);

  WORD getWidth() const { return static_cast<WORD>(m_width); }
  WORD getHeight() const { return static_cast<WORD>(m_height); }

  // The whole bitmap stretched into rect.
  BOOL draw(HDC dc, RECT rect, BOOL restorePalette);
  // The same, leaving out the pixels of the transparent colour.
  BOOL drawTransparent(HDC dc, RECT rect, COLORREF transparent);
  BOOL SelectRealizePalette(HWND window);

  static CStdStr<wchar_t> s_strImagesDir;
  static bool s_bSupportOEM;

 protected:
  void UnInit();

  HBITMAP m_hBitmap = nullptr;
  HPALETTE m_hPalette = nullptr;
  int m_width = 0;
  int m_height = 0;
};

// A child window that paints one bitmap at its top left, optionally
// leaving the pixels of a transparent colour to what is beneath.
class ORNWND_API CDibWnd : public CWnd {
 public:
  static constexpr COLORREF kNoTransparency = 0xFFFFFFFF;

  CDibWnd();
  ~CDibWnd() override;

  // Bitmap resource or file, as a DIB section.
  BOOL SetDib(HINSTANCE module, WORD id, BOOL paletteFromTable, BOOL map3D, COLORREF transparent);
  BOOL SetDib(const wchar_t* file, BOOL paletteFromTable, BOOL map3D, COLORREF transparent);

  // For classes that route the palette messages.
  BOOL OnQueryNewPalette();
  LRESULT OnPaletteChanged(HWND changer);
  void OnSetFocus();

 protected:
  using CWnd::OnSetFocus;
  BOOL SetDib(HBITMAP bitmap, BOOL paletteFromTable);
  UINT DoRealizePalette(BOOL redraw, BOOL foreground);

  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 protected:
  HBITMAP m_hBitmap = nullptr;
  HPALETTE m_hPalette = nullptr;
  int m_width = 0;
  int m_height = 0;
  COLORREF m_transparent = kNoTransparency;
};

// A memory DC with a bitmap of its own. Text and visibility work on that
// bitmap alone, whatever attribute DC is set.
class ORNWND_API CImageDC : public CDC {
 public:
  CImageDC();
  CImageDC(CDC* reference, int width, int height, BOOL monochrome);
  ~CImageDC() override;

  // Compatible with the reference (the screen when null); a colour bitmap
  // needs a reference. TRUE when the bitmap is selected.
  BOOL Init(CDC* reference, int width, int height, BOOL monochrome);
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  BOOL PtVisible(int x, int y) const override;
  BOOL RectVisible(const RECT* rect) const override;
  BOOL TextOut(int x, int y, const wchar_t* text, int count) override;
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, const wchar_t* text, UINT count,
                  const int* widths) override;
  CSize TabbedTextOut(int x, int y, const wchar_t* text, int count, int tabCount, const int* tabs,
                      int tabOrigin) override;
  int DrawText(const wchar_t* text, int count, RECT* rect, UINT format) override;
  int DrawTextEx(wchar_t* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params) override;
  BOOL GrayString(HBRUSH brush, GRAYSTRINGPROC output, LPARAM data, int count, int x, int y, int width,
                  int height) override;
  int Escape(int escape, int inputSize, const char* input, void* output) override;
  using CDC::DrawText;
  using CDC::PtVisible;
  using CDC::TextOut;

 protected:
  void Release();

  CBitmap m_bitmap;
  int m_width = 0;
  int m_height = 0;
  HGDIOBJ m_hOldBitmap = nullptr;
};
