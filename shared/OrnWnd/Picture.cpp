#include "Picture.h"

#include <algorithm>

using namespace Gdiplus;

ULONG_PTR cPicture::s_token = 0;
int cPicture::s_useCount = 0;

bool cPicture::Initialize() {
  if (s_useCount <= 0) {
    GdiplusStartupInput input;  // version 1, no debug callback, own thread, external codecs
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok) return false;
    s_token = token;
  }
  ++s_useCount;
  return true;
}

void cPicture::DeInitialize() {
  if (--s_useCount == 0) {
    GdiplusShutdown(s_token);
    s_token = 0;
  }
}

cPicture::cPicture(const CStdStr<wchar_t>& path) : m_pImage(new Bitmap(path.c_str())) { calcSize(); }

cPicture::cPicture(const CStdStr<wchar_t>& path, bool, bool) : cPicture(path) {}

cPicture::cPicture(IStream* stream) : m_pImage(new Bitmap(stream)) { calcSize(); }

cPicture::cPicture(HBITMAP bitmap) : m_pImage(new Bitmap(bitmap, nullptr)) { calcSize(); }

namespace {
Bitmap* CloneWhole(Bitmap* image) {
  if (!image) return nullptr;
  const Rect bounds(0, 0, static_cast<INT>(image->GetWidth()), static_cast<INT>(image->GetHeight()));
  return image->Clone(bounds, image->GetPixelFormat());
}
}  // namespace

cPicture::cPicture(const cPicture& other) : m_pImage(CloneWhole(other.m_pImage)) { calcSize(); }

cPicture& cPicture::operator=(const cPicture& other) {
  if (this == &other) return *this;
  Bitmap* copy = CloneWhole(other.m_pImage);
  delete m_pImage;
  m_pImage = copy;
  calcSize();
  return *this;
}

cPicture::~cPicture() { delete m_pImage; }

int cPicture::getWidth() const { return m_pImage ? static_cast<int>(m_pImage->GetWidth()) : 0; }
int cPicture::getHeight() const { return m_pImage ? static_cast<int>(m_pImage->GetHeight()) : 0; }

void cPicture::calcSize() { m_size = CSize(getWidth(), getHeight()); }

void cPicture::rotateBy90() {
  if (m_pImage) m_pImage->RotateFlip(Rotate90FlipNone);
  calcSize();
}

void cPicture::rotateBy270() {
  if (m_pImage) m_pImage->RotateFlip(Rotate270FlipNone);
  calcSize();
}

cPicture::operator HBITMAP() const { return GetHBITMAP(0xFF000000); }

HBITMAP cPicture::GetHBITMAP(ARGB background) const {
  if (!m_pImage) return nullptr;
  HBITMAP bitmap = nullptr;
  if (m_pImage->GetHBITMAP(Color(background), &bitmap) != Ok) return nullptr;
  return bitmap;
}

int cPicture::SelectRealizePalette(HWND) { return 0; }

RectF cPicture::getRenderRect(CRect rect, bool keepAspect, bool enlarge) const {
  const REAL W = static_cast<REAL>(rect.Width()), H = static_cast<REAL>(rect.Height());
  if (!keepAspect || m_size.cx <= 0 || m_size.cy <= 0 || H <= 0)
    return RectF(static_cast<REAL>(rect.left), static_cast<REAL>(rect.top), W, H);
  const REAL iw = static_cast<REAL>(m_size.cx), ih = static_cast<REAL>(m_size.cy);
  const REAL r = iw / ih;
  // An image at least as large as the rectangle, to be enlarged, chooses
  // its limiting side by the rectangle's shape alone.
  const REAL g = (enlarge && iw >= W && ih >= H) ? 1.0f : r;
  REAL width, height;
  if (g > W / H) {
    width = (enlarge && W > iw) ? W : std::min(W, iw);
    height = width / r;
  } else if (W / H > g) {
    height = (enlarge && H > ih) ? H : std::min(H, ih);
    width = height * r;
  } else {
    width = W;
    height = H;
  }
  REAL x = static_cast<REAL>(rect.left), y = static_cast<REAL>(rect.top);
  const int spareX = static_cast<int>(W - width), spareY = static_cast<int>(H - height);
  if (spareX > 0) x += static_cast<REAL>(spareX / 2);
  if (spareY > 0) y += static_cast<REAL>(spareY / 2);
  return RectF(x, y, width, height);
}

void cPicture::Draw(HDC dc, const RectF& target, const ImageAttributes* attributes) {
  if (!m_pImage) return;
  Graphics graphics(dc);
  graphics.DrawImage(m_pImage, target, 0.0f, 0.0f, static_cast<REAL>(m_pImage->GetWidth()),
                     static_cast<REAL>(m_pImage->GetHeight()), UnitPixel, attributes);
}

void cPicture::render(HDC dc, int x, int y, int width, int height) {
  Draw(dc, RectF(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width), static_cast<REAL>(height)),
       nullptr);
}

void cPicture::render(HDC dc, int x, int y) { render(dc, x, y, getWidth(), getHeight()); }

void cPicture::render(HDC dc, RECT rect, bool keepAspect, bool enlarge) {
  Draw(dc, getRenderRect(CRect(rect.left, rect.top, rect.right, rect.bottom), keepAspect, enlarge), nullptr);
}

void cPicture::render(HDC dc, RECT rect, COLORREF transparent, bool keepAspect, bool enlarge) {
  if (!m_pImage) return;
  const Color key(255, GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
  ImageAttributes attributes;
  attributes.SetColorKey(key, key);
  Draw(dc, getRenderRect(CRect(rect.left, rect.top, rect.right, rect.bottom), keepAspect, enlarge), &attributes);
}

// ---------------------------------------------------------------------------
CFont CDefFont::s_defFont;

CFont* CDefFont::GetDefaultFont() {
  if (!s_defFont.GetSafeHandle()) {
    LOGFONTW face{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(face), &face);
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    GetVersionExW(&version);
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4 &&
        _wcsicmp(face.lfFaceName, L"MS Shell Dlg") == 0)
      wcscat_s(face.lfFaceName, L" 2");
    s_defFont.Attach(CreateFontIndirectW(&face));
  }
  return &s_defFont;
}
