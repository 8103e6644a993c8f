// Tree views, progress bars and the file dialog. Included by Afx.h.
#pragma once


// A tree view control. Item handles are the control's own HTREEITEMs.
class AFXLITE_API CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  CTreeCtrl() = default;
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // Inserted under parent after `after` (TVI_LAST, TVI_FIRST or an item);
  // null when the control refuses it.
  HTREEITEM InsertItem(const wchar_t* text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                       HTREEITEM after = TVI_LAST);
  // Deletes the item and every item under it.
  BOOL DeleteItem(HTREEITEM item) { return TreeView_DeleteItem(m_hWnd, item); }
  BOOL DeleteAllItems() { return TreeView_DeleteAllItems(m_hWnd); }
  UINT GetCount() const { return TreeView_GetCount(m_hWnd); }

  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemImage(HTREEITEM item, int image, int selectedImage);
  BOOL GetItemImage(HTREEITEM item, int& image, int& selectedImage) const;
  CString GetItemText(HTREEITEM item) const;

  HTREEITEM GetRootItem() const { return TreeView_GetRoot(m_hWnd); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return TreeView_GetChild(m_hWnd, item); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return TreeView_GetNextSibling(m_hWnd, item); }
  HTREEITEM GetParentItem(HTREEITEM item) const { return TreeView_GetParent(m_hWnd, item); }
  HTREEITEM GetFirstVisibleItem() const { return TreeView_GetFirstVisible(m_hWnd); }
  HTREEITEM GetSelectedItem() const { return TreeView_GetSelection(m_hWnd); }
  BOOL SelectItem(HTREEITEM item) { return TreeView_SelectItem(m_hWnd, item); }
  // Expands the item's parents and scrolls it into view; TRUE when it scrolled.
  BOOL EnsureVisible(HTREEITEM item) { return TreeView_EnsureVisible(m_hWnd, item); }
  BOOL Expand(HTREEITEM item, UINT code) { return TreeView_Expand(m_hWnd, item, code); }
  BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const;

  // The item at the client point, null for none; flags gets the TVHT_ parts.
  HTREEITEM HitTest(POINT point, UINT* flags = nullptr) const;

  // kind: TVSIL_NORMAL or TVSIL_STATE; the previous list's handle.
  HIMAGELIST SetImageList(CImageList* list, int kind) {
    return TreeView_SetImageList(m_hWnd, list ? list->GetSafeHandle() : nullptr, kind);
  }
  HIMAGELIST GetImageList(int kind) const { return TreeView_GetImageList(m_hWnd, kind); }
};

// A progress bar.
class AFXLITE_API CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  CProgressCtrl() = default;
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetRange32(int lower, int upper) { ::SendMessageW(m_hWnd, PBM_SETRANGE32, lower, upper); }
  void GetRange(int& lower, int& upper) const;
  // The previous position.
  int SetPos(int position) { return static_cast<int>(::SendMessageW(m_hWnd, PBM_SETPOS, position, 0)); }
  int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
};

// A slider (the common controls' trackbar).
class AFXLITE_API CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
 public:
  CSliderCtrl() = default;
  using CWnd::Create;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  void SetRange(int minimum, int maximum, BOOL redraw = FALSE) {
    ::SendMessageW(m_hWnd, TBM_SETRANGEMIN, FALSE, minimum);
    ::SendMessageW(m_hWnd, TBM_SETRANGEMAX, redraw, maximum);
  }
  int GetRangeMin() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMIN, 0, 0)); }
  int GetRangeMax() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETRANGEMAX, 0, 0)); }
  void SetPos(int position) { ::SendMessageW(m_hWnd, TBM_SETPOS, TRUE, position); }
  int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, TBM_GETPOS, 0, 0)); }
  void SetTicFreq(int frequency) { ::SendMessageW(m_hWnd, TBM_SETTICFREQ, frequency, 0); }
  void SetPageSize(int size) { ::SendMessageW(m_hWnd, TBM_SETPAGESIZE, 0, size); }
  void SetLineSize(int size) { ::SendMessageW(m_hWnd, TBM_SETLINESIZE, 0, size); }
};

// The system's open or save dialog. The filter is the framework's form
// ("Text|*.txt||": pairs separated by '|'); the chosen path is read after
// a DoModal that answered IDOK.
class AFXLITE_API CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension = nullptr, const wchar_t* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* filter = nullptr,
              CWnd* parent = nullptr);

  // IDOK with a path chosen, IDCANCEL when the user cancelled or the
  // dialog could not be shown (CommDlgExtendedError tells which).
  INT_PTR DoModal() override;
  CString GetPathName() const { return CString(file_); }
  CString GetFileName() const;
  // The file name without its extension, and the extension without its dot
  // (empty without one).
  CString GetFileTitle() const;
  CString GetFileExt() const;

  OPENFILENAMEW m_ofn{};

 private:
  BOOL open_;
  std::wstring defaultExtension_;
  std::wstring filter_;
  wchar_t file_[MAX_PATH] = {};
  wchar_t title_[MAX_PATH] = {};
};
