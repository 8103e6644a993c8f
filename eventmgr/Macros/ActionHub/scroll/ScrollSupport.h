// Scrolls elements of web documents shown by the browser control by
// pixels: finds the element under the cursor that can scroll, through the
// accessibility library and the document interfaces, and moves its scroll
// position directly. Lives on one thread, which it keeps COM-initialised
// while an element is held.
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>

namespace orn {

// Where the lines' document scrolling differs: the programs whose windows
// are attached (null-ended), whether the cursor is converted from device to
// logical pixels, and whether the root element scrolls with "visible".
struct DocumentScrollRules {
  const wchar_t* const* programs;
  bool scaleToLogicalPixels;
  bool visibleRootScrolls;
};

class CScrollSupport {
 public:
  using LoadLibraryFn = HMODULE(WINAPI*)(LPCWSTR);

  CScrollSupport() = default;
  ~CScrollSupport();
  CScrollSupport(const CScrollSupport&) = delete;
  CScrollSupport& operator=(const CScrollSupport&) = delete;

  // True when an element of the window's document was found.
  bool Attach(HWND window);
  // The steps after the document was obtained from the window: the element
  // under the cursor (screen coordinates) that scrolls either way.
  bool AttachDocument(IHTMLDocument* document, POINT cursor);
  void ScrollBy(long dx, long dy);
  void Release();
  // Release, and the accessibility library unloaded.
  void Detach();

  // Walks from the element to the root; true when it set the element.
  bool FindScrollableElement(bool horizontal, IHTMLElement* element);
  // New references; null on failure.
  IHTMLDocument2* GetDocumentOfWindow(IHTMLWindow2* window);
  IWebBrowser2* GetBrowserOfWindow(IHTMLWindow2* window);

  IHTMLElement* Element() const { return m_element; }
  IHTMLWindow2* DocumentWindow() const { return m_documentWindow; }
  bool ComInitialised() const { return m_comInitialised; }
  HWND Window() const { return m_window; }

  // How "OLEACC.DLL" is loaded, and whether loading it failed once.
  static LoadLibraryFn s_loadLibrary;
  static bool s_unavailable;
  // The rules of the line that compiles this in; set once at load.
  static const DocumentScrollRules* s_rules;

 private:
  void SetDocumentWindow(IHTMLWindow2* window);

  IHTMLElement* m_element = nullptr;
  IHTMLWindow2* m_documentWindow = nullptr;
  HMODULE m_accessibility = nullptr;
  bool m_comInitialised = false;
  HWND m_window = nullptr;
};

}  // namespace orn
