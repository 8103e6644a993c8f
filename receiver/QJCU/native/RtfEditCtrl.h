// A rich edit control showing an RTF resource, with one link in it and
// words replaced in place; and the data object that puts a bitmap into
// rich-edit text as a static picture.
#pragma once

#include "Afx.h"

#include <string>

namespace Tarvello::Native {

class RtfEditCtrl : public CRichEditCtrl {
 public:
  // Makes sure the rich edit library is loaded (once per module).
  RtfEditCtrl();

  // Stores the three and reloads the whole text.
  void SetRtf(UINT resourceId, const std::wstring& linkText, const std::wstring& linkTarget);
  // Loads the stored "RTF" resource of this module; a missing or empty one
  // leaves the control as it is.
  void LoadRtf();
  // Replaces the first occurrence of text (keeping a link a link).
  void ReplaceText(const std::wstring& text, const std::wstring& replacement);
  // Selects the first occurrence of text; false when there is none.
  bool SelectText(const std::wstring& text);
  std::wstring GetLinkTarget() const { return linkTarget_; }
  UINT ResourceId() const { return resourceId_; }

 protected:
  void MakeSelectionLink();

  std::wstring linkText_;
  std::wstring linkTarget_;
  WORD resourceId_ = 0;
};

// IDataObject over one GDI bitmap (TYMED_GDI, CF_BITMAP).
class CImageDataObject : public IDataObject {
 public:
  // Inserts the bitmap as a static picture at the control's selection;
  // a failing step raises its HRESULT as the framework's error.
  static void InsertBitmap(IRichEditOle* richEdit, HBITMAP bitmap);

  STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
  STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) override;
  STDMETHOD(GetDataHere)(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHOD(QueryGetData)(FORMATETC*) override { return E_NOTIMPL; }
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  STDMETHOD(EnumFormatEtc)(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHOD(DAdvise)(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHOD(DUnadvise)(DWORD) override { return E_NOTIMPL; }
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  CImageDataObject() = default;
  virtual ~CImageDataObject() = default;

  ULONG references_ = 0;
  BOOL release_ = FALSE;
  STGMEDIUM medium_{};
  FORMATETC format_{};
};

}  // namespace Tarvello::Native
