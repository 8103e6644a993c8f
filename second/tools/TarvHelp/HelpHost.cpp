#include "HelpHost.h"

#include <exdispid.h>

#include <cwchar>

#include "HelpRules.h"

namespace tarvhelp {

HostState g_host;
CMySite g_site;
CMyFrame g_frame;
CNullStorage g_storage;
DocHostUIHandler g_uiHandler;
AdviseSink g_sink;

namespace {

void ClientRect(RECT* rect) {
  *rect = {};
  GetClientRect(g_host.window, rect);
}

}  // namespace

// CMyFrame

STDMETHODIMP CMyFrame::QueryInterface(REFIID, void** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CMyFrame::GetWindow(HWND* window) {
  *window = g_host.window;
  return S_OK;
}

// DocHostUIHandler

STDMETHODIMP DocHostUIHandler::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IDocHostUIHandler) {
    *out = static_cast<IDocHostUIHandler*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP DocHostUIHandler::GetHostInfo(DOCHOSTUIINFO* info) {
  info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

STDMETHODIMP DocHostUIHandler::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key) *key = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocHostUIHandler::GetDropTarget(IDropTarget*, IDropTarget** target) {
  if (target) *target = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocHostUIHandler::GetExternal(IDispatch** external) {
  g_sink.AddRef();
  *external = &g_sink;
  return S_OK;
}

STDMETHODIMP DocHostUIHandler::TranslateUrl(DWORD, LPWSTR, LPWSTR* out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

STDMETHODIMP DocHostUIHandler::FilterDataObject(IDataObject*, IDataObject** out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

// CMySite

STDMETHODIMP CMySite::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (iid == IID_IOleInPlaceSite) {
    *out = static_cast<IOleInPlaceSite*>(this);
  } else if (iid == IID_IDocHostUIHandler) {
    *out = static_cast<IDocHostUIHandler*>(&g_uiHandler);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

STDMETHODIMP CMySite::GetContainer(IOleContainer** container) {
  *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CMySite::GetWindow(HWND* window) {
  *window = g_host.window;
  return S_OK;
}

STDMETHODIMP CMySite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                       LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  *frame = &g_frame;
  *document = nullptr;
  ClientRect(position);
  ClientRect(clip);
  info->fMDIApp = FALSE;
  info->hwndFrame = g_host.window;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

// AdviseSink

STDMETHODIMP AdviseSink::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP AdviseSink::GetTypeInfoCount(UINT* count) {
  *count = 1;
  return S_OK;
}

STDMETHODIMP AdviseSink::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  for (UINT i = 0; i < count; ++i) {
    const wchar_t* name = names[i] ? names[i] : L"";
    if (wcscmp(name, L"SizeX") == 0)
      ids[i] = kSizeXId;
    else if (wcscmp(name, L"SizeY") == 0)
      ids[i] = kSizeYId;
    else if (wcscmp(name, L"Transparency") == 0)
      ids[i] = kTransparencyId;
    else
      ids[i] = kOtherId;
  }
  return S_OK;
}

namespace {

// The status code of a NavigateError event (its fourth argument), 0 when
// the event does not carry one.
LPARAM NavigateErrorStatus(const DISPPARAMS& params) {
  if (params.cArgs < 5 || !params.rgvarg) return 0;
  const VARIANT& status = params.rgvarg[params.cArgs - 4];
  const VARIANT* value = &status;
  if (V_VT(value) == (VT_VARIANT | VT_BYREF)) value = V_VARIANTREF(value);
  if (value && V_VT(value) == VT_I4) return V_I4(value);
  return 0;
}

}  // namespace

STDMETHODIMP AdviseSink::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                UINT*) {
  if (!params) return DISP_E_PARAMNOTOPTIONAL;
  const bool method = (flags & DISPATCH_METHOD) != 0;
  switch (member) {
    case DISPID_BEFORENAVIGATE2:
    case DISPID_NAVIGATECOMPLETE2:
      return S_OK;
    case DISPID_DOCUMENTCOMPLETE:
      if (!g_host.firstDocumentComplete) {
        g_host.firstDocumentComplete = true;
        PostMessageW(g_host.window, kShowMessage, 0, 0);
      }
      return S_OK;
    case DISPID_NAVIGATEERROR:
      PostMessageW(g_host.window, kEndMessage, static_cast<WPARAM>(NavigateErrorStatus(*params)), 0);
      return S_OK;
    case kSizeXId:
      if (method) g_host.pageWidth = FirstArgumentAsInt(*params);
      return S_OK;
    case kSizeYId:
      if (method) {
        g_host.pageHeight = FirstArgumentAsInt(*params);
        PostMessageW(g_host.window, kShowMessage, 0, 0);
      }
      return S_OK;
    case kTransparencyId:
      if (method) PostMessageW(g_host.window, kOpacityMessage, static_cast<WPARAM>(FirstArgumentAsInt(*params)), 0);
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace tarvhelp
