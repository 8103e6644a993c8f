#include "PictureControl.h"

namespace gearconsole {

BEGIN_MESSAGE_MAP(cPictureControl, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void cPictureControl::SetImage(const std::wstring& path) {
  m_picture = std::make_unique<cPicture>(CStdStr<wchar_t>(path.c_str()));
}

void cPictureControl::OnPaint() {
  // The paint is completed (validated) also without a picture.
  CPaintDC paint(this);
  RECT client;
  GetClientRect(&client);
  if (m_picture) m_picture->render(paint.m_hDC, client, true, true);
}

}  // namespace gearconsole
