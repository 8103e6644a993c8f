/*
 * Streams a resource of this module into a rich edit control as RTF or plain text, marks one
 * phrase as a link, swaps words in place and inserts a bitmap as a static OLE picture. SetRtf
 * stores the resource number and link strings, and LoadRtf rebuilds the whole text from them, so
 * earlier replacements are lost on a reload. Link marking and replacement work through the
 * control's selection, which must be set first. CImageDataObject only carries the bitmap to OLE
 * while InsertBitmap builds the picture.
 */
#include "RtfEditCtrl.h"

#include "AfxDisp.h"

#include <cstring>
#include <vector>

// The linker defines this symbol; its address is the handle of the module this code is linked
// into, so resources are found even inside a DLL.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace Tarvello::Native {

namespace {

// The search direction of EM_FINDTEXTEXW (commdlg.h's kFindDown).
constexpr DWORD kFindDown = 0x1;

struct StreamSource {
  const std::vector<char>* bytes;
  size_t at;
};

DWORD CALLBACK StreamOut(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  // Hands out the smaller of what is left and what is wanted: 5000 bytes asked for in blocks of
  // 4096 go out as 4096, 904, then 0, and the 0 ends the stream.
  const size_t left = source->bytes->size() - source->at;
  const size_t n = left < static_cast<size_t>(wanted) ? left : static_cast<size_t>(wanted);
  std::memcpy(buffer, source->bytes->data() + source->at, n);
  source->at += n;
  *given = static_cast<LONG>(n);
  return 0;
}

// The whole text, searched downwards; -1 when absent.
long FindWhole(const CRichEditCtrl& control, const std::wstring& text, CHARRANGE* found) {
  FINDTEXTEXW find{};
  find.chrg.cpMin = 0;
  find.chrg.cpMax = -1;
  find.lpstrText = text.c_str();
  const long at = control.FindText(kFindDown, &find);
  // Copied on a miss too, so callers must test the returned position before they use the range.
  if (found) *found = find.chrgText;
  return at;
}

}  // namespace

RtfEditCtrl::RtfEditCtrl() {
  // Never freed, because the control's window class lives in this library.
  static HMODULE library = ::LoadLibraryW(L"RICHED20.DLL");
  (void)library;
}

void RtfEditCtrl::SetRtf(UINT resourceId, const std::wstring& linkText, const std::wstring& linkTarget) {
  resourceId_ = static_cast<WORD>(resourceId);
  linkText_ = linkText;
  linkTarget_ = linkTarget;
  LoadRtf();
}

void RtfEditCtrl::LoadRtf() {
  // Before the window exists SetRtf only stores its values; LoadRtf must then be called once it is
  // created.
  if (!m_hWnd) return;
  HMODULE module = reinterpret_cast<HMODULE>(&__ImageBase);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(resourceId_), L"RTF");
  const DWORD size = found ? ::SizeofResource(module, found) : 0;
  HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const char* bytes = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
  if (!bytes || size == 0) return;
  const std::vector<char> buffer(bytes, bytes + size);
  const bool rtf = buffer.size() > 5 && std::memcmp(buffer.data(), "{\\rtf", 5) == 0;
  StreamSource source{&buffer, 0};
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = StreamOut;
  StreamIn(rtf ? SF_RTF : SF_TEXT, stream);
  if (!linkText_.empty() && SelectText(linkText_)) MakeSelectionLink();
  SetSel(0, 0);
  SetOptions(ECOOP_XOR, ECO_SAVESEL);
  SetEventMask(ENM_LINK);
}

bool RtfEditCtrl::SelectText(const std::wstring& text) {
  CHARRANGE range{};
  if (text.empty() || FindWhole(*this, text, &range) < 0) return false;
  SetSel(range.cpMin, range.cpMax);
  return true;
}

void RtfEditCtrl::MakeSelectionLink() {
  CHARFORMAT2W format{};
  format.dwMask = CFM_LINK;
  format.dwEffects = CFE_LINK;
  SetSelectionCharFormat(format);
}

void RtfEditCtrl::ReplaceText(const std::wstring& text, const std::wstring& replacement) {
  CHARRANGE range{};
  if (!text.empty() && FindWhole(*this, text, &range) >= 0) {
    SetSel(range.cpMin, range.cpMax);
    CHARFORMAT2W format{};
    GetSelectionCharFormat(format);
    // The mask bit is set only when the whole selection agrees, so partly linked text does not
    // count. This must be read before ReplaceSel removes the old text.
    const bool link = (format.dwMask & CFM_LINK) && (format.dwEffects & CFE_LINK);
    ReplaceSel(replacement.c_str(), FALSE);
    if (link) {
      // The new text starts where the old one did: four characters put in at 10 are selected as 10
      // to 14.
      SetSel(range.cpMin, range.cpMin + static_cast<long>(replacement.size()));
      MakeSelectionLink();
    }
  }
  SetSel(0, 0);
}

// ---------------------------------------------------------------------------

void CImageDataObject::InsertBitmap(IRichEditOle* richEdit, HBITMAP bitmap) {
  auto* data = new CImageDataObject;
  // The count starts at 0; this reference is the creator's, given back by the Release at the end.
  data->AddRef();
  FORMATETC format{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  STGMEDIUM medium{};
  medium.tymed = TYMED_GDI;
  medium.hBitmap = bitmap;
  data->SetData(&format, &medium, FALSE);

  IOleClientSite* site = nullptr;
  IStorage* storage = nullptr;
  IOleObject* object = nullptr;
  ILockBytes* lockBytes = nullptr;
  HRESULT hr = richEdit->GetClientSite(&site);
  if (SUCCEEDED(hr)) {
    hr = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &lockBytes);
    if (SUCCEEDED(hr)) {
      hr = ::StgCreateDocfileOnILockBytes(lockBytes, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                          &storage);
      // The storage holds its own reference, and a failed creation needs this release as well.
      lockBytes->Release();
    }
  }
  if (SUCCEEDED(hr))
    hr = ::OleCreateStaticFromData(data, IID_IOleObject, OLERENDER_FORMAT, &format, site, storage,
                                   reinterpret_cast<void**>(&object));
  if (SUCCEEDED(hr)) hr = ::OleSetContainedObject(object, TRUE);
  if (SUCCEEDED(hr)) {
    REOBJECT record{};
    record.cbStruct = sizeof record;
    object->GetUserClassID(&record.clsid);
    record.cp = REO_CP_SELECTION;
    record.dvaspect = DVASPECT_CONTENT;
    record.poleobj = object;
    record.polesite = site;
    record.pstg = storage;
    hr = richEdit->InsertObject(&record);
  }
  // Runs on success and failure alike, so the throw must stay last; an inserted object lives on
  // through the control's own references.
  if (object) object->Release();
  if (site) site->Release();
  if (storage) storage->Release();
  data->Release();
  if (FAILED(hr)) AfxThrowOleException(hr);
}

STDMETHODIMP CImageDataObject::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IDataObject) {
    *out = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CImageDataObject::Release() {
  // Kept in a local, since the member is gone after the delete.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP CImageDataObject::GetData(FORMATETC*, STGMEDIUM* medium) {
  // Gives a duplicate whatever format is asked for; with no pUnkForRelease the receiver owns and
  // frees it.
  HANDLE copy = ::OleDuplicateData(medium_.hBitmap, CF_BITMAP, 0);
  if (!copy) return E_HANDLE;
  medium->tymed = TYMED_GDI;
  medium->hBitmap = static_cast<HBITMAP>(copy);
  medium->pUnkForRelease = nullptr;
  return S_OK;
}

STDMETHODIMP CImageDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL) {
  format_ = *format;
  // Copies the handle, not the bitmap, which must stay valid while GetData can be called.
  medium_ = *medium;
  return S_OK;
}

}  // namespace Tarvello::Native
