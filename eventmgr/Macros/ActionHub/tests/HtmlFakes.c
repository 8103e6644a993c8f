#define COBJMACROS
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>

#include "HtmlFakes.h"

/* Not in the import library of interface ids. */
static const IID kScreen2 = {0x3050f84a, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

/* Each interface pointer is a cell: its table, then the node. */
typedef struct Cell {
  const void* vtbl;
  FakeNode* node;
} Cell;

typedef struct Cells {
  FakeNode* node;
  int walk; /* the last registration walk that reached it */
  Cell element, element2, body, frame, text, style, window, window3, screen, screen2, document, service, browser;
} Cells;

enum { kMaxNodes = 64 };
static Cells g_cells[kMaxNodes];
static int g_count;
static long g_live;

static HRESULT STDMETHODCALLTYPE NotImplemented(void) { return E_NOTIMPL; }

static void FillStubs(void* table, size_t size) {
  void** slots = (void**)table;
  for (size_t i = 0; i < size / sizeof(void*); ++i) slots[i] = (void*)NotImplemented;
}

static Cells* CellsOf(FakeNode* node) {
  for (int i = 0; i < g_count; ++i)
    if (g_cells[i].node == node) return &g_cells[i];
  return NULL;
}

static ULONG STDMETHODCALLTYPE AddRefCell(void* self) { (void)self; return (ULONG)InterlockedIncrement(&g_live); }
static ULONG STDMETHODCALLTYPE ReleaseCell(void* self) { (void)self; return (ULONG)InterlockedDecrement(&g_live); }

static Cell* Hand(Cell* cell) {
  InterlockedIncrement(&g_live);
  return cell;
}

static HRESULT STDMETHODCALLTYPE QueryCell(void* self, REFIID iid, void** out) {
  FakeNode* node = ((Cell*)self)->node;
  Cells* cells = CellsOf(node);
  Cell* answer = NULL;
  *out = NULL;
  if (node->tag) {
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLElement))
      answer = &cells->element;
    else if (IsEqualIID(iid, &IID_IHTMLElement2)) answer = &cells->element2;
    else if (IsEqualIID(iid, &IID_IHTMLBodyElement) && !wcscmp(node->tag, L"BODY")) answer = &cells->body;
    else if (IsEqualIID(iid, &IID_IHTMLFrameBase2) && node->contentWindow) answer = &cells->frame;
    else if (IsEqualIID(iid, &IID_IHTMLTextContainer) && node->textContainer) answer = &cells->text;
  } else if (node->script || node->body || node->hit) {
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLDocument) ||
        IsEqualIID(iid, &IID_IHTMLDocument2))
      answer = &cells->document;
  } else {
    if (IsEqualIID(iid, &IID_IUnknown) || IsEqualIID(iid, &IID_IDispatch) || IsEqualIID(iid, &IID_IHTMLWindow2))
      answer = &cells->window;
    else if (IsEqualIID(iid, &IID_IHTMLWindow3)) answer = &cells->window3;
    else if (IsEqualIID(iid, &IID_IHTMLScreen)) answer = &cells->screen;
    else if (IsEqualIID(iid, &kScreen2)) answer = &cells->screen2;
    else if (IsEqualIID(iid, &IID_IServiceProvider) && node->browserDocument) answer = &cells->service;
  }
  if (!answer) return E_NOINTERFACE;
  *out = Hand(answer);
  return S_OK;
}

#define NODE(self) (((Cell*)(self))->node)

static BSTR Text(const wchar_t* text) { return text ? SysAllocString(text) : NULL; }

/* Element */
static HRESULT STDMETHODCALLTYPE TagName(IHTMLElement* self, BSTR* out) { *out = Text(NODE(self)->tag); return S_OK; }
static HRESULT STDMETHODCALLTYPE Parent(IHTMLElement* self, IHTMLElement** out) {
  FakeNode* parent = NODE(self)->parent;
  *out = parent ? (IHTMLElement*)Hand(&CellsOf(parent)->element) : NULL;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE ClientWidth(IHTMLElement2* self, long* out) { *out = NODE(self)->clientWidth; return S_OK; }
static HRESULT STDMETHODCALLTYPE ClientHeight(IHTMLElement2* self, long* out) { *out = NODE(self)->clientHeight; return S_OK; }
static HRESULT STDMETHODCALLTYPE ScrollWidth(IHTMLElement2* self, long* out) { *out = NODE(self)->scrollWidth; return S_OK; }
static HRESULT STDMETHODCALLTYPE ScrollHeight(IHTMLElement2* self, long* out) { *out = NODE(self)->scrollHeight; return S_OK; }
static HRESULT STDMETHODCALLTYPE CurrentStyle(IHTMLElement2* self, IHTMLCurrentStyle** out) {
  *out = NODE(self)->hasStyle ? (IHTMLCurrentStyle*)Hand(&CellsOf(NODE(self))->style) : NULL;
  return NODE(self)->hasStyle ? S_OK : E_FAIL;
}
static HRESULT STDMETHODCALLTYPE Overflow(IHTMLCurrentStyle* self, BSTR* out) { *out = Text(NODE(self)->overflow); return S_OK; }
static HRESULT STDMETHODCALLTYPE BodyScroll(IHTMLBodyElement* self, BSTR* out) { *out = Text(NODE(self)->bodyScroll); return S_OK; }
static HRESULT STDMETHODCALLTYPE ContentWindow(IHTMLFrameBase2* self, IHTMLWindow2** out) {
  *out = (IHTMLWindow2*)Hand(&CellsOf(NODE(self)->contentWindow)->window);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE TcScrollWidth(IHTMLTextContainer* self, long* out) { *out = NODE(self)->scrollWidth; return S_OK; }
static HRESULT STDMETHODCALLTYPE TcScrollHeight(IHTMLTextContainer* self, long* out) { *out = NODE(self)->scrollHeight; return S_OK; }
static HRESULT STDMETHODCALLTYPE TcGetLeft(IHTMLTextContainer* self, long* out) { *out = NODE(self)->scrollLeft; return S_OK; }
static HRESULT STDMETHODCALLTYPE TcGetTop(IHTMLTextContainer* self, long* out) { *out = NODE(self)->scrollTop; return S_OK; }
static long Clamp(FakeNode* node, long value, long client, long extent) {
  if (!node->engineClamps) return value;
  if (value > extent - client) value = extent - client;
  return value < 0 ? 0 : value;
}
static HRESULT STDMETHODCALLTYPE TcPutLeft(IHTMLTextContainer* self, long value) {
  FakeNode* node = NODE(self);
  node->scrollLeft = Clamp(node, value, node->clientWidth, node->scrollWidth);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE TcPutTop(IHTMLTextContainer* self, long value) {
  FakeNode* node = NODE(self);
  node->scrollTop = Clamp(node, value, node->clientHeight, node->scrollHeight);
  return S_OK;
}

/* Script window and screen */
static HRESULT STDMETHODCALLTYPE WindowDocument(IHTMLWindow2* self, IHTMLDocument2** out) {
  if (NODE(self)->browserDocument) {
    *out = NULL;
    return E_ACCESSDENIED;
  }
  FakeNode* document = NODE(self)->document;
  *out = document ? (IHTMLDocument2*)Hand(&CellsOf(document)->document) : NULL;
  return document ? S_OK : E_FAIL;
}
static HRESULT STDMETHODCALLTYPE WindowScreen(IHTMLWindow2* self, IHTMLScreen** out) {
  *out = (IHTMLScreen*)Hand(&CellsOf(NODE(self))->screen);
  return S_OK;
}
/* The browser service of a window of another domain. */
static HRESULT STDMETHODCALLTYPE QueryService(IServiceProvider* self, REFGUID service, REFIID iid, void** out) {
  *out = NULL;
  if (!IsEqualGUID(service, &IID_IWebBrowserApp) || !IsEqualIID(iid, &IID_IWebBrowser2)) return E_NOINTERFACE;
  *out = Hand(&CellsOf(NODE(self))->browser);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE BrowserDocument(IWebBrowser2* self, IDispatch** out) {
  *out = (IDispatch*)Hand(&CellsOf(NODE(self)->browserDocument)->document);
  return S_OK;
}
/* A top window is its own parent. */
static HRESULT STDMETHODCALLTYPE WindowParent(IHTMLWindow2* self, IHTMLWindow2** out) {
  *out = (IHTMLWindow2*)Hand(&CellsOf(NODE(self))->window);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE WindowScrollBy(IHTMLWindow2* self, long x, long y) {
  NODE(self)->scrolledX += x;
  NODE(self)->scrolledY += y;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE ScreenLeft(IHTMLWindow3* self, long* out) { *out = NODE(self)->screenLeft; return S_OK; }
static HRESULT STDMETHODCALLTYPE ScreenTop(IHTMLWindow3* self, long* out) { *out = NODE(self)->screenTop; return S_OK; }
static HRESULT STDMETHODCALLTYPE DeviceDpi(IHTMLScreen2* self, long* out) { *out = NODE(self)->deviceDpi; return S_OK; }
static HRESULT STDMETHODCALLTYPE LogicalDpi(IHTMLScreen2* self, long* out) { *out = NODE(self)->logicalDpi; return S_OK; }

/* Document */
static HRESULT STDMETHODCALLTYPE DocumentScript(IHTMLDocument2* self, IDispatch** out) {
  FakeNode* script = NODE(self)->script;
  *out = script ? (IDispatch*)Hand(&CellsOf(script)->window) : NULL;
  return script ? S_OK : E_FAIL;
}
static HRESULT STDMETHODCALLTYPE DocumentBody(IHTMLDocument2* self, IHTMLElement** out) {
  FakeNode* body = NODE(self)->body;
  *out = body ? (IHTMLElement*)Hand(&CellsOf(body)->element) : NULL;
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE ElementFromPoint(IHTMLDocument2* self, long x, long y, IHTMLElement** out) {
  FakeNode* node = NODE(self);
  node->hitX = x;
  node->hitY = y;
  *out = node->hit ? (IHTMLElement*)Hand(&CellsOf(node->hit)->element) : NULL;
  return S_OK;
}

static IHTMLElementVtbl s_element;
static IHTMLElement2Vtbl s_element2;
static IHTMLBodyElementVtbl s_body;
static IHTMLFrameBase2Vtbl s_frame;
static IHTMLTextContainerVtbl s_text;
static IHTMLCurrentStyleVtbl s_style;
static IHTMLWindow2Vtbl s_window;
static IHTMLWindow3Vtbl s_window3;
static IHTMLScreenVtbl s_screen;
static IHTMLScreen2Vtbl s_screen2;
static IHTMLDocument2Vtbl s_document;
static IServiceProviderVtbl s_service;
static IWebBrowser2Vtbl s_browser;

#define COMMON(table)                                   \
  FillStubs(&table, sizeof(table));                     \
  *(void**)&table.QueryInterface = (void*)QueryCell;    \
  *(void**)&table.AddRef = (void*)AddRefCell;           \
  *(void**)&table.Release = (void*)ReleaseCell

static void MakeTables(void) {
  static int made;
  if (made) return;
  made = 1;
  COMMON(s_element);
  s_element.get_tagName = TagName;
  s_element.get_parentElement = Parent;
  COMMON(s_element2);
  s_element2.get_clientWidth = ClientWidth;
  s_element2.get_clientHeight = ClientHeight;
  s_element2.get_scrollWidth = ScrollWidth;
  s_element2.get_scrollHeight = ScrollHeight;
  s_element2.get_currentStyle = CurrentStyle;
  COMMON(s_body);
  s_body.get_scroll = BodyScroll;
  COMMON(s_frame);
  s_frame.get_contentWindow = ContentWindow;
  COMMON(s_text);
  s_text.get_scrollWidth = TcScrollWidth;
  s_text.get_scrollHeight = TcScrollHeight;
  s_text.get_scrollLeft = TcGetLeft;
  s_text.get_scrollTop = TcGetTop;
  s_text.put_scrollLeft = TcPutLeft;
  s_text.put_scrollTop = TcPutTop;
  COMMON(s_style);
  s_style.get_overflow = Overflow;
  COMMON(s_window);
  s_window.get_document = WindowDocument;
  s_window.get_screen = WindowScreen;
  s_window.scrollBy = WindowScrollBy;
  s_window.get_parent = WindowParent;
  COMMON(s_window3);
  s_window3.get_screenLeft = ScreenLeft;
  s_window3.get_screenTop = ScreenTop;
  COMMON(s_screen);
  COMMON(s_screen2);
  s_screen2.get_deviceXDPI = DeviceDpi;
  s_screen2.get_deviceYDPI = DeviceDpi;
  s_screen2.get_logicalXDPI = LogicalDpi;
  s_screen2.get_logicalYDPI = LogicalDpi;
  COMMON(s_document);
  s_document.get_Script = DocumentScript;
  s_document.get_body = DocumentBody;
  s_document.elementFromPoint = ElementFromPoint;
  COMMON(s_service);
  s_service.QueryService = QueryService;
  COMMON(s_browser);
  s_browser.get_Document = BrowserDocument;
}

static Cells* Register(FakeNode* node) {
  MakeTables();
  Cells* cells = CellsOf(node);
  if (cells) return cells;
  if (g_count == kMaxNodes) return NULL;
  cells = &g_cells[g_count++];
  cells->node = node;
  Cell* all[] = {&cells->element, &cells->element2, &cells->body,    &cells->frame,    &cells->text,
                 &cells->style,   &cells->window,   &cells->window3, &cells->screen,   &cells->screen2,
                 &cells->document, &cells->service, &cells->browser};
  const void* tables[] = {&s_element, &s_element2, &s_body,    &s_frame,    &s_text,  &s_style,  &s_window,
                          &s_window3, &s_screen,   &s_screen2, &s_document, &s_service, &s_browser};
  for (int i = 0; i < 13; ++i) {
    all[i]->vtbl = tables[i];
    all[i]->node = node;
  }
  return cells;
}

/* Nodes of earlier tests may have lived at the same addresses: every node
   reachable now is walked again, once per walk. */
static int g_walk;

static void RegisterTree(FakeNode* node) {
  if (!node) return;
  Cells* cells = Register(node);
  if (!cells || cells->walk == g_walk) return;
  cells->walk = g_walk;
  RegisterTree(node->parent);
  RegisterTree(node->contentWindow);
  RegisterTree(node->document);
  RegisterTree(node->script);
  RegisterTree(node->body);
  RegisterTree(node->hit);
  RegisterTree(node->browserDocument);
}

void* FakeElement(FakeNode* node) {
  ++g_walk;
  RegisterTree(node);
  return Hand(&CellsOf(node)->element);
}

void* FakeDocument(FakeNode* node) {
  ++g_walk;
  RegisterTree(node);
  return Hand(&CellsOf(node)->document);
}

long FakeLiveReferences(void) { return g_live; }
