#include "ScrollSupport.h"

#include <algorithm>
#include <cwchar>

#include "ProcessFinder.h"

namespace orn {

namespace {

const wchar_t* const kNewerPrograms[] = {L"IEXPLORE.EXE", L"msimn.exe", L"WindowsLiveWriter.exe", nullptr};
const DocumentScrollRules kNewerRules = {kNewerPrograms, true, true};

}  // namespace

CScrollSupport::LoadLibraryFn CScrollSupport::s_loadLibrary = &LoadLibraryW;
bool CScrollSupport::s_unavailable = false;
const DocumentScrollRules* CScrollSupport::s_rules = &kNewerRules;

namespace {

template <typename T>
void SafeRelease(T*& pointer) {
  if (pointer) {
    pointer->Release();
    pointer = nullptr;
  }
}

// Null-safe comparison of a BSTR with a text.
bool Equals(BSTR text, const wchar_t* expected, bool ignoreCase) {
  if (!text) return false;
  return ignoreCase ? _wcsicmp(text, expected) == 0 : wcscmp(text, expected) == 0;
}

bool HasTag(IHTMLElement* element, const wchar_t* tag) {
  BSTR name = nullptr;
  if (FAILED(element->get_tagName(&name))) return false;
  bool same = Equals(name, tag, false);
  SysFreeString(name);
  return same;
}

bool IsDocumentProcess(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  CProcessFinder* finder = CProcessFinder::Instance(false);
  CStdStr<wchar_t> name;
  if (!processId || !finder || !finder->GetProcessName(processId, name)) return false;
  for (const wchar_t* const* allowed = CScrollSupport::s_rules->programs; *allowed; ++allowed)
    if (_wcsicmp(name.c_str(), *allowed) == 0) return true;
  return false;
}

}  // namespace

CScrollSupport::~CScrollSupport() { Release(); }

bool CScrollSupport::Attach(HWND window) {
  m_window = window;
  if (s_unavailable) return false;
  if (!IsDocumentProcess(window)) return false;
  if (!m_accessibility) {
    if (!m_comInitialised) {
      CoInitialize(nullptr);
      m_comInitialised = true;
    }
    m_accessibility = s_loadLibrary(L"OLEACC.DLL");
    if (!m_accessibility) {
      s_unavailable = true;
      CoUninitialize();
      m_comInitialised = false;
      return false;
    }
  }
  SafeRelease(m_element);
  static const UINT getObject = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &result)) return false;
  using ObjectFromLresultFn = HRESULT(WINAPI*)(LRESULT, REFIID, WPARAM, void**);
  auto objectFromLresult =
      reinterpret_cast<ObjectFromLresultFn>(reinterpret_cast<void*>(GetProcAddress(m_accessibility, "ObjectFromLresult")));
  if (!objectFromLresult) return false;
  IHTMLDocument* document = nullptr;
  if (FAILED(objectFromLresult(static_cast<LRESULT>(result), IID_IHTMLDocument, 0,
                               reinterpret_cast<void**>(&document))) ||
      !document)
    return false;
  POINT cursor{};
  GetCursorPos(&cursor);
  bool found = AttachDocument(document, cursor);
  document->Release();
  return found;
}

bool CScrollSupport::AttachDocument(IHTMLDocument* document, POINT cursor) {
  SafeRelease(m_element);
  if (!document) return false;
  IDispatch* script = nullptr;
  if (FAILED(document->get_Script(&script)) || !script) return false;
  IHTMLWindow2* window = nullptr;
  script->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&window));
  script->Release();
  if (!window) return false;
  SetDocumentWindow(window);
  window->Release();

  IHTMLScreen* screen = nullptr;
  IHTMLScreen2* screen2 = nullptr;
  IHTMLWindow3* window3 = nullptr;
  IHTMLDocument2* windowDocument = nullptr;
  IHTMLElement* hit = nullptr;
  bool found = false;
  long deviceX = 1, deviceY = 1, logicalX = 1, logicalY = 1, left = 0, top = 0;
  const bool scale = s_rules->scaleToLogicalPixels;
  if ((!scale ||
       (SUCCEEDED(m_documentWindow->get_screen(&screen)) && screen &&
        SUCCEEDED(screen->QueryInterface(__uuidof(IHTMLScreen2), reinterpret_cast<void**>(&screen2))) && screen2 &&
        SUCCEEDED(screen2->get_deviceXDPI(&deviceX)) && SUCCEEDED(screen2->get_deviceYDPI(&deviceY)) &&
        SUCCEEDED(screen2->get_logicalXDPI(&logicalX)) && SUCCEEDED(screen2->get_logicalYDPI(&logicalY)) &&
        deviceX && deviceY)) &&
      SUCCEEDED(m_documentWindow->QueryInterface(IID_IHTMLWindow3, reinterpret_cast<void**>(&window3))) &&
      window3 && SUCCEEDED(window3->get_screenLeft(&left)) && SUCCEEDED(window3->get_screenTop(&top)) &&
      SUCCEEDED(m_documentWindow->get_document(&windowDocument)) && windowDocument) {
    long x = cursor.x * logicalX / deviceX - left;
    long y = cursor.y * logicalY / deviceY - top;
    if (SUCCEEDED(windowDocument->elementFromPoint(x, y, &hit)) && hit)
      found = FindScrollableElement(true, hit) || FindScrollableElement(false, hit);
  }
  SafeRelease(hit);
  SafeRelease(windowDocument);
  SafeRelease(window3);
  SafeRelease(screen2);
  SafeRelease(screen);
  return found;
}

bool CScrollSupport::FindScrollableElement(bool horizontal, IHTMLElement* start) {
  if (!start) return false;
  IHTMLElement* element = start;
  element->AddRef();
  bool found = false;
  while (element) {
    IHTMLElement* next = nullptr;
    bool stop = false;
    if (HasTag(element, L"FRAME") || HasTag(element, L"IFRAME")) {
      IHTMLFrameBase2* frame = nullptr;
      IHTMLWindow2* content = nullptr;
      IHTMLDocument2* document = nullptr;
      if (SUCCEEDED(element->QueryInterface(IID_IHTMLFrameBase2, reinterpret_cast<void**>(&frame))) && frame &&
          SUCCEEDED(frame->get_contentWindow(&content)) && content) {
        SetDocumentWindow(content);
        document = GetDocumentOfWindow(content);
        if (document) document->get_body(&next);
      }
      SafeRelease(document);
      SafeRelease(content);
      SafeRelease(frame);
      stop = !next;
    } else {
      bool goUp = false;
      if (HasTag(element, L"BODY")) {
        IHTMLBodyElement* body = nullptr;
        BSTR scroll = nullptr;
        if (SUCCEEDED(element->QueryInterface(IID_IHTMLBodyElement, reinterpret_cast<void**>(&body))) && body &&
            SUCCEEDED(body->get_scroll(&scroll)))
          goUp = Equals(scroll, L"no", false);
        SysFreeString(scroll);
        SafeRelease(body);
      }
      IHTMLElement2* element2 = nullptr;
      if (!goUp) {
        if (FAILED(element->QueryInterface(IID_IHTMLElement2, reinterpret_cast<void**>(&element2))) || !element2) {
          stop = true;
        } else {
          long client = 0, scroll = 0;
          HRESULT a = horizontal ? element2->get_clientWidth(&client) : element2->get_clientHeight(&client);
          HRESULT b = horizontal ? element2->get_scrollWidth(&scroll) : element2->get_scrollHeight(&scroll);
          if (FAILED(a) || FAILED(b)) {
            stop = true;
          } else if (client < 1 || client >= scroll) {
            goUp = true;
          } else {
            IHTMLCurrentStyle* style = nullptr;
            if (FAILED(element2->get_currentStyle(&style)) || !style) {
              stop = true;
            } else {
              BSTR overflow = nullptr;
              style->get_overflow(&overflow);
              bool accept = !overflow || Equals(overflow, L"scroll", false) || Equals(overflow, L"auto", false) ||
                            (s_rules->visibleRootScrolls && Equals(overflow, L"visible", false) &&
                             HasTag(element, L"HTML"));
              SysFreeString(overflow);
              style->Release();
              if (accept) {
                SafeRelease(m_element);
                m_element = element;
                m_element->AddRef();
                found = true;
                stop = true;
              } else {
                goUp = true;
              }
            }
          }
          element2->Release();
        }
      }
      if (goUp && FAILED(element->get_parentElement(&next))) next = nullptr;
    }
    element->Release();
    element = stop ? nullptr : next;
    if (stop) SafeRelease(next);
  }
  return found;
}

IHTMLDocument2* CScrollSupport::GetDocumentOfWindow(IHTMLWindow2* window) {
  if (!window) return nullptr;
  IHTMLDocument2* document = nullptr;
  if (SUCCEEDED(window->get_document(&document)) && document) return document;
  document = nullptr;
  IWebBrowser2* browser = GetBrowserOfWindow(window);
  if (!browser) return nullptr;
  IDispatch* dispatch = nullptr;
  if (SUCCEEDED(browser->get_Document(&dispatch)) && dispatch) {
    dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
    dispatch->Release();
  }
  browser->Release();
  return document;
}

IWebBrowser2* CScrollSupport::GetBrowserOfWindow(IHTMLWindow2* window) {
  if (!window) return nullptr;
  IServiceProvider* provider = nullptr;
  if (FAILED(window->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider))) || !provider)
    return nullptr;
  IWebBrowser2* browser = nullptr;
  if (FAILED(provider->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser))))
    browser = nullptr;
  provider->Release();
  return browser;
}

void CScrollSupport::ScrollBy(long dx, long dy) {
  IHTMLTextContainer* container = nullptr;
  if (m_element &&
      SUCCEEDED(m_element->QueryInterface(IID_IHTMLTextContainer, reinterpret_cast<void**>(&container))) &&
      container) {
    long position = 0, extent = 0;
    if (dx && SUCCEEDED(container->get_scrollLeft(&position)) && SUCCEEDED(container->get_scrollWidth(&extent)))
      container->put_scrollLeft(std::min(std::max(position + dx, 0L), extent));
    if (dy && SUCCEEDED(container->get_scrollTop(&position)) && SUCCEEDED(container->get_scrollHeight(&extent)))
      container->put_scrollTop(std::min(std::max(position + dy, 0L), extent));
    container->Release();
  } else if (m_documentWindow) {
    m_documentWindow->scrollBy(dx, dy);
  }
}

void CScrollSupport::Release() {
  SafeRelease(m_element);
  SafeRelease(m_documentWindow);
  if (m_comInitialised) {
    CoUninitialize();
    m_comInitialised = false;
  }
}

void CScrollSupport::Detach() {
  Release();
  if (m_accessibility) FreeLibrary(m_accessibility);
  m_accessibility = nullptr;
}

void CScrollSupport::SetDocumentWindow(IHTMLWindow2* window) {
  if (window) window->AddRef();
  SafeRelease(m_documentWindow);
  m_documentWindow = window;
}

}  // namespace orn
