// Frames, views, dialog bars and splitters: the main window of a program
// built from a client area of views, bars docked at its edges, commands
// routed from a control to the view and the frame, and the idle update of
// the bars' controls. Included by Afx.h.
#pragma once

// ---------------------------------------------------------------------------
// Command routing. A message-map entry for a command is searched by OnCmdMsg
// (never for a window message); its handler gets the call below in lParam.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (-1)
#define AFX_WM_CMDMSG 0xBB00      // map entries of commands and their updates
#define AFX_WM_REGISTERED 0xBB01  // map entries of registered messages

#ifndef WM_IDLEUPDATECMDUI
#define WM_IDLEUPDATECMDUI 0x0363  // wParam: disable the controls without a handler
#endif
#ifndef WM_INITIALUPDATE
#define WM_INITIALUPDATE 0x0364
#endif

#define AFX_IDW_PANE_FIRST 0xE900
#define AFX_IDW_PANE_LAST 0xE9FF
#define AFX_IDW_CONTROLBAR_FIRST 0xE800
#define AFX_IDW_DIALOGBAR 0xE805

#define CBRS_TOP 0x2000
#define CBRS_BOTTOM 0x8000
#define CBRS_ALIGN_ANY 0xF000
#define FWS_ADDTOTITLE 0x00008000L

struct AFX_CMDHANDLERINFO {
  CWnd* pTarget;
};

struct AfxCmdCall {
  UINT id;
  int code;
  void* extra;
  bool probe;  // only asks whether a handler exists
};

// The message that OnWndMsg is matching against the entries of registered
// messages (their numbers are known only at run time).
AFXLITE_API UINT AfxMapMessage();

#define ON_COMMAND(command, fn)                                                              \
  {AFX_WM_CMDMSG, [](CWnd* w, WPARAM, LPARAM lParam, LRESULT*) -> BOOL {              \
     const auto* call = reinterpret_cast<const AfxCmdCall*>(lParam);                   \
     if (call->code != CN_COMMAND || call->id != static_cast<UINT>(command)) return FALSE; \
     if (!call->probe) static_cast<ThisClass*>(w)->fn();                               \
     return TRUE;                                                                      \
   }},
#define ON_COMMAND_RANGE(first, last, fn)                                                      \
  {AFX_WM_CMDMSG, [](CWnd* w, WPARAM, LPARAM lParam, LRESULT*) -> BOOL {                     \
     const auto* call = reinterpret_cast<const AfxCmdCall*>(lParam);                          \
     if (call->code != CN_COMMAND || call->id < static_cast<UINT>(first) ||                   \
         call->id > static_cast<UINT>(last))                                                  \
       return FALSE;                                                                          \
     if (!call->probe) static_cast<ThisClass*>(w)->fn(call->id);                              \
     return TRUE;                                                                             \
   }},
#define ON_UPDATE_COMMAND_UI(command, fn)                                                                 \
  {AFX_WM_CMDMSG, [](CWnd* w, WPARAM, LPARAM lParam, LRESULT*) -> BOOL {                           \
     const auto* call = reinterpret_cast<const AfxCmdCall*>(lParam);                                \
     if (call->code != CN_UPDATE_COMMAND_UI || call->id != static_cast<UINT>(command)) return FALSE;     \
     if (!call->probe) static_cast<ThisClass*>(w)->fn(static_cast<CCmdUI*>(call->extra));            \
     return TRUE;                                                                                   \
   }},
// A handler LRESULT fn(WPARAM, LPARAM) of a message registered at run time;
// `message` names the variable that holds its number.
#define ON_REGISTERED_MESSAGE(message, fn)                                                       \
  {AFX_WM_REGISTERED, [](CWnd* w, WPARAM wParam, LPARAM lParam, LRESULT* result) -> BOOL {     \
     if (AfxMapMessage() != (message)) return FALSE;                                            \
     *result = static_cast<ThisClass*>(w)->fn(wParam, lParam);                                  \
     return TRUE;                                                                               \
   }},

// The state of one command's user interface (a control of a bar) while it
// is updated.
class AFXLITE_API CCmdUI {
 public:
  CCmdUI() = default;
  virtual ~CCmdUI() = default;
  virtual void Enable(BOOL on = TRUE);
  virtual void SetCheck(int check = 1);
  virtual void SetText(const wchar_t* text);
  // Asks the target's route for the update; without one, and when asked,
  // a command that no handler takes is disabled. TRUE when a handler ran.
  BOOL DoUpdate(CWnd* target, BOOL disableIfNoHandler);

  UINT m_nID = 0;
  CWnd* m_pOther = nullptr;  // the control
  BOOL m_bEnableChanged = FALSE;
};

// ---------------------------------------------------------------------------
// Solid brushes and the wait cursor.
class AFXLITE_API CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH brush);
  BOOL CreateSolidBrush(COLORREF color);
};

// The hour-glass while it lives; the previous cursor again after.
class AFXLITE_API CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();  // the hour-glass again (after something changed the cursor)

 private:
  HCURSOR m_previous;
};

// ---------------------------------------------------------------------------
class CFrameWnd;
class CView;
struct CPrintInfo;

// What a frame passes down while it creates its client area and views.
struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
  CView* m_pLastView = nullptr;
};

// A view: a child window of a frame that draws in OnDraw and gets one
// initial update once the frame is complete. Made with new (often by its
// run-time class), it deletes itself when its window is destroyed.
class AFXLITE_API CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView() = default;
  ~CView() override;

  using CWnd::Create;
  // param: the creation context (may be null).
  BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
              UINT id, void* param = nullptr) override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PostNcDestroy() override;

  virtual void OnInitialUpdate();
  virtual void OnDraw(CDC* dc);
  virtual void OnActivateView(BOOL activate, CView* activated, CView* deactivated);
  // The painting context made ready for OnDraw (a scroll view moves its
  // origin to the scroll position).
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  CFrameWnd* GetParentFrame() const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  afx_msg void OnPaint();
};

// A view larger than its window: the document's size in pixels (MM_TEXT),
// the bars shown where the window is smaller, the content and the child
// windows moved by the bars, the keys of the bars and the wheel. OnDraw draws
// in document coordinates.
class AFXLITE_API CScrollView : public CView {
  DECLARE_DYNAMIC(CScrollView)
 public:
  static const SIZE sizeDefault;  // a tenth of the total for a page, a tenth of a page for a line
  CScrollView() = default;

  // mapMode: MM_TEXT only.
  void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
  CSize GetTotalSize() const { return m_totalDev; }
  CPoint GetScrollPosition() const;
  CPoint GetDeviceScrollPosition() const { return GetScrollPosition(); }
  void ScrollToPosition(POINT at);
  void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
  // code: the horizontal request in the low byte, the vertical in the high
  // byte (0xFF: none); pos: the thumb's place for SB_THUMBTRACK and
  // SB_THUMBPOSITION. TRUE when the view moved (or would move).
  virtual BOOL OnScroll(UINT code, UINT pos, BOOL doScroll = TRUE);
  virtual BOOL OnScrollBy(CSize by, BOOL doScroll = TRUE);

 protected:
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnHScroll(UINT code, UINT pos, CWnd* scrollBar);
  afx_msg void OnVScroll(UINT code, UINT pos, CWnd* scrollBar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  // The bars fitted to the window's size and the total; a position beyond
  // the new range is brought back (the content with it).
  void UpdateBars();

  int m_nMapMode = 0;  // 0 until SetScrollSizes: no bars
  CSize m_totalDev, m_pageDev, m_lineDev;

 private:
  bool m_insideUpdate = false;

  DECLARE_MESSAGE_MAP()
};

// A view laid out from a dialog template (which must be of child style),
// scrolled over the template's size.
class AFXLITE_API CFormView : public CScrollView {
  DECLARE_DYNAMIC(CFormView)
 public:
  explicit CFormView(UINT templateId) : m_nIDTemplate(templateId) {}

  using CWnd::Create;
  // The window made from the template; rect, id and visibility are the
  // caller's, the class name is not used.
  BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect, CWnd* parent,
              UINT id, void* param = nullptr) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDTemplate;
};

// ---------------------------------------------------------------------------
// A bar docked at an edge of a frame; commands of its controls go to the
// frame it sits in.
class AFXLITE_API CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  CControlBar() = default;
  DWORD GetBarStyle() const { return m_dwStyle; }
  // The size the bar takes along its edge.
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
  // The update of its controls' user interface through the target's route.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  DWORD m_dwStyle = 0;
  CSize m_sizeDefault;
};

// A bar made from a dialog template (of child style); its controls are
// updated from the frame's command route at idle time.
class AFXLITE_API CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)
 public:
  CDialogBar() = default;
  using CWnd::Create;
  // style: CBRS_TOP or CBRS_BOTTOM; id: the bar's control id.
  virtual BOOL Create(CWnd* parent, UINT templateId, UINT style, UINT id);
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
  // Every child control's command through the target's route.
  void UpdateDialogControls(CWnd* target, BOOL disableIfNoHandler);
  BOOL PreTranslateMessage(MSG* msg) override;
};

// ---------------------------------------------------------------------------
// A frame: its client area (the pane AFX_IDW_PANE_FIRST) between its bars.
// Made with new, it deletes itself when its window is destroyed; the main
// window's end posts the quit message.
class AFXLITE_API CFrameWnd : public CWnd {
  DECLARE_DYNAMIC(CFrameWnd)
 public:
  CFrameWnd() = default;
  ~CFrameWnd() override;

  // Creates the frame: the icon and menu of that resource when the program
  // has them, the style, parent and context.
  virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* parent = nullptr, CCreateContext* context = nullptr);
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  // Called from OnCreate; the default makes the context's view, if any.
  virtual BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context);
  // The bars along their edges (in creation order, outermost first) and
  // the pane window in what is left.
  virtual void RecalcLayout(BOOL notify = TRUE);
  // The active view first, then the frame's own map.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  void PostNcDestroy() override;

  CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view, BOOL notify = TRUE);
  // Sends the initial update to every view of the frame.
  void InitialUpdateFrame();

 protected:
  afx_msg int OnCreate(LPCREATESTRUCTW cs);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);

  CView* m_pViewActive = nullptr;
  UINT m_nIDHelp = 0;

  DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------
// A static splitter: rows by columns of panes, each a view made by its
// run-time class, separated by bars. Bars and borders are drawn by
// OnDrawSplitter, which a derived class may take over.
class AFXLITE_API CSplitterWnd : public CWnd {
  DECLARE_DYNAMIC(CSplitterWnd)
 public:
  enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

  CSplitterWnd();
  ~CSplitterWnd() override;

  BOOL CreateStatic(CWnd* parent, int rows, int columns, DWORD style = WS_CHILD | WS_VISIBLE,
                    UINT id = AFX_IDW_PANE_FIRST);
  // A view of that class in the pane, sized first as given; made without a
  // context, it gets its initial update at once.
  virtual BOOL CreateView(int row, int column, CRuntimeClass* viewClass, SIZE initialSize, CCreateContext* context);
  void SetColumnInfo(int column, int ideal, int minimum);
  void SetRowInfo(int row, int ideal, int minimum);
  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  // The window with the pane's control id, or none.
  CWnd* GetPane(int row, int column) const;
  int IdFromRowCol(int row, int column) const { return AFX_IDW_PANE_FIRST + row * 16 + column; }
  virtual void RecalcLayout();

 protected:
  virtual void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect);
  afx_msg void OnPaint();
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnHScroll(UINT code, UINT position, CWnd* scrollBar);
  // Where the panes and the bars between them lie in the client area.
  void Layout(std::vector<CRect>* panes, std::vector<CRect>* bars) const;

  int m_cxSplitter = 7, m_cySplitter = 7;          // bar width and height
  int m_cxBorderShare = 1, m_cyBorderShare = 1;    // a bar's share of the borders beside it
  int m_cxSplitterGap = 7, m_cySplitterGap = 7;    // space between two panes
  int m_cxBorder = 2, m_cyBorder = 2;              // border round the client area

  struct CRowColInfo {
    int nMinSize;
    int nIdealSize;
    int nCurSize;
  };

  int m_nRows = 0, m_nCols = 0;
  std::vector<CRowColInfo> m_rowInfo, m_colInfo;

  DECLARE_MESSAGE_MAP()
};

#define ON_WM_HSCROLL()                                                                      \
  AFX_MAP_ENTRY(WM_HSCROLL, (self->OnHScroll(LOWORD(wParam), HIWORD(wParam),                 \
                                             CWnd::FromHandle(reinterpret_cast<HWND>(lParam))), \
                             *result = 0))
#define ON_WM_VSCROLL()                                                                      \
  AFX_MAP_ENTRY(WM_VSCROLL, (self->OnVScroll(LOWORD(wParam), HIWORD(wParam),                 \
                                             CWnd::FromHandle(reinterpret_cast<HWND>(lParam))), \
                             *result = 0))
#define ON_WM_GETMINMAXINFO() \
  AFX_MAP_ENTRY(WM_GETMINMAXINFO, (self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)), *result = 0))
#define ON_WM_ACTIVATE()                                                                           \
  AFX_MAP_ENTRY(WM_ACTIVATE, (self->OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), \
                                               HIWORD(wParam)),                                    \
                              *result = 0))
#define ON_WM_SETTINGCHANGE() \
  AFX_MAP_ENTRY(WM_SETTINGCHANGE, (self->OnSettingChange(static_cast<UINT>(wParam), reinterpret_cast<const wchar_t*>(lParam)), *result = 0))
