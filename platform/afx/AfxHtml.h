// The HTML dialog: a dialog whose client area is the system's WebBrowser
// control, with the browser's navigation events as virtual calls and the
// document's element events dispatched to member handlers through an event
// map (by element id or by tag). Documents and elements are reached by
// late binding (IDispatch), as the browser's own objects answer.
#pragma once

#include <exdisp.h>
#include <mshtmhst.h>
#include <olectl.h>

#include "Afx.h"

class CDHtmlDialog;

// Element events the maps name.
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONCLICK_AFX = DISPID_CLICK;          // -600
constexpr DISPID DISPID_HTMLELEMENTEVENTS_ONMOUSEDOWN_AFX = DISPID_MOUSEDOWN;  // -605

struct DHtmlEventMapEntry {
  enum Kind { End, ById, ByTag } kind;
  DISPID event;
  const wchar_t* name;  // the element's id, or its tag
  HRESULT (CDHtmlDialog::*handler)(IDispatch* element);
};

#define DECLARE_DHTML_EVENT_MAP() const DHtmlEventMapEntry* GetDHtmlEventMap() override;
#define BEGIN_DHTML_EVENT_MAP(cls)                               \
  const DHtmlEventMapEntry* cls::GetDHtmlEventMap() {            \
    using ThisDHtmlClass = cls;                                  \
    static const DHtmlEventMapEntry entries[] = {
#define DHTML_EVENT_ONCLICK(id, fn)                                                    \
  {DHtmlEventMapEntry::ById, DISPID_HTMLELEMENTEVENTS_ONCLICK_AFX, id,                  \
   static_cast<HRESULT (CDHtmlDialog::*)(IDispatch*)>(&ThisDHtmlClass::fn)},
#define DHTML_EVENT_TAG(event, tag, fn) \
  {DHtmlEventMapEntry::ByTag, event, tag, static_cast<HRESULT (CDHtmlDialog::*)(IDispatch*)>(&ThisDHtmlClass::fn)},
#define END_DHTML_EVENT_MAP()                                     \
  {DHtmlEventMapEntry::End, 0, nullptr, nullptr}};                \
  return entries;                                                 \
  }

class AFXLITE_API CDHtmlDialog : public CDialog {
  DECLARE_DYNAMIC(CDHtmlDialog)
 public:
  // The template of the dialog and the HTML resource of its start page (0:
  // none).
  CDHtmlDialog(UINT templateId, UINT htmlResourceId, CWnd* parent);
  ~CDHtmlDialog() override;

  // Makes the browser over the client area and navigates to the start page.
  BOOL OnInitDialog() override;
  void Navigate(const wchar_t* url);

  // The browser's events. OnBeforeNavigate2 may cancel; its default passes
  // the address to OnBeforeNavigate.
  virtual void OnBeforeNavigate2(IDispatch* browser, const wchar_t* url, BOOL* cancel);
  virtual void OnBeforeNavigate(IDispatch* browser, const wchar_t* url);
  virtual void OnNavigateComplete(IDispatch* browser, const wchar_t* url);
  virtual void OnDocumentComplete(IDispatch* browser, const wchar_t* url);
  // The document host's questions: S_OK when the dialog took the key or the
  // menu, S_FALSE to leave it to the browser; the host flags reported.
  virtual HRESULT TranslateAccelerator(MSG* msg, const GUID* group, DWORD command);
  virtual HRESULT ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* reserved);
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info);

  // The document shown now (null when the browser gives none).
  HRESULT GetDHtmlDocument(IDispatch** document);
  virtual const DHtmlEventMapEntry* GetDHtmlEventMap();

  // Late binding on the browser's objects: a property, and a method with
  // up to two arguments (the last first, as IDispatch takes them).
  static HRESULT GetDispProperty(IDispatch* object, const wchar_t* name, VARIANT* value);
  static HRESULT CallDispMethod(IDispatch* object, const wchar_t* name, VARIANT* result, VARIANT* args = nullptr,
                                UINT count = 0);

  IWebBrowser2* m_pBrowserApp = nullptr;
  DWORD m_dwHostFlags = 0;
  CString m_strCurrentUrl;

 protected:
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  friend class CDHtmlHost;
  void ConnectDocument();
  void DisconnectDocument();
  void OnElementEvent(DISPID event, IDispatch* eventObject);

  UINT m_htmlResourceId;
  class CDHtmlHost* m_host = nullptr;
  IConnectionPoint* m_documentPoint = nullptr;
  DWORD m_documentCookie = 0;
  DWORD m_browserCookie = 0;
};
