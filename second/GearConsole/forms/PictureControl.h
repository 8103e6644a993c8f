// A static control showing one picture file, fitted into its client area
// at the picture's aspect ratio and centred.
#pragma once

#include <memory>
#include <string>

#include "Afx.h"
#include "Picture.h"

namespace gearconsole {

class cPictureControl : public CStatic {
 public:
  cPictureControl() = default;
  ~cPictureControl() override = default;

  // Replaces the picture; the caller invalidates the control.
  void SetImage(const std::wstring& path);
  bool HasPicture() const { return m_picture != nullptr; }

 protected:
  afx_msg void OnPaint();

 private:
  std::unique_ptr<cPicture> m_picture;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
