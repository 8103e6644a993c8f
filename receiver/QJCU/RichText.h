// The two controls that carry the pages' content: a page text from an RTF
// resource (one link, the maker's name adapted to the market, no zoom) and
// a picture from a PNG resource.
#pragma once

#include "Afx.h"

#include <string>

#include "native/Bitmap.h"
#include "native/RtfEditCtrl.h"

namespace qjcu {

class RtfEditCtrlNoZoom : public Tarvello::Native::RtfEditCtrl {
 public:
  RtfEditCtrlNoZoom() = default;
  RtfEditCtrlNoZoom(int controlId, int resourceId, std::wstring linkMark, std::wstring linkTarget)
      : controlId_(controlId), resourceId_(resourceId), linkMark_(std::move(linkMark)),
        linkTarget_(std::move(linkTarget)) {}

  int ControlId() const { return controlId_; }
  int ResourceIdOfPage() const { return resourceId_; }
  void SetResourceId(int id) { resourceId_ = id; }
  void SetLinkTarget(std::wstring target) { linkTarget_ = std::move(target); }
  // Loads the text this control was made for.
  void Load() { Load(resourceId_, linkMark_, linkTarget_); }
  void Load(int resourceId, const std::wstring& linkMark, const std::wstring& linkTarget);
  // "Tarvello" becomes "Mirenkai" throughout, in the Mirenkai English market.
  void ReplaceMakerName();
  // The text as the user sees it.
  std::wstring Text() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  int controlId_ = 0;
  int resourceId_ = 0;
  std::wstring linkMark_;
  std::wstring linkTarget_;
};

class GdiPlusBitmapCtrl : public CStatic {
 public:
  GdiPlusBitmapCtrl() = default;

  // The PNG resource of this module; false when there is none.
  bool LoadPng(UINT id);
  void SetKeepAspect(bool keep) { keepAspect_ = keep; }
  // Draws at once; later paints leave the picture out.
  void PaintNow();
  Tarvello::Native::GdiPlus::GdiPlusBitmap& Picture() { return picture_; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void Draw(HDC dc);

  Tarvello::Native::GdiPlus::GdiPlusBitmap picture_;
  RECT drawRect_{};
  bool keepAspect_ = true;
  bool drawnOnce_ = false;
};

// Puts the bitmap resource in place of the first occurrence of mark, as an
// embedded picture; nothing when the mark or the control's OLE side is
// missing.
void InsertLogo(RtfEditCtrlNoZoom& text, HBITMAP logo, const wchar_t* mark = L"{QUENMK_LOGO}");
// The shell's "Open" of a target (a web address, or a program by name).
void OpenWithShell(const std::wstring& target);

}  // namespace qjcu
