// The rich edit control (version 2.0, "RichEdit20W"). Included by Afx.h.
#pragma once

#include <richedit.h>
#include <richole.h>

class AFXLITE_API CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)
 public:
  CRichEditCtrl() = default;
  using CWnd::Create;
  // Loads the rich edit library of the control's class first.
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

  long GetTextLength() const { return static_cast<long>(::SendMessageW(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }
  void SetSel(long start, long end) {
    CHARRANGE range{start, end};
    ::SendMessageW(m_hWnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  }
  void GetSel(long& start, long& end) const {
    CHARRANGE range{};
    ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    start = range.cpMin;
    end = range.cpMax;
  }
  void ReplaceSel(const wchar_t* text, BOOL canUndo = FALSE) {
    ::SendMessageW(m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
  }
  // The first character of the match inside the range of find, -1 when
  // there is none; the match's range is in find->chrgText.
  long FindText(DWORD flags, FINDTEXTEXW* find) const {
    return static_cast<long>(::SendMessageW(m_hWnd, EM_FINDTEXTEXW, flags, reinterpret_cast<LPARAM>(find)));
  }
  DWORD GetSelectionCharFormat(CHARFORMAT2W& format) const {
    format.cbSize = sizeof format;
    return static_cast<DWORD>(
        ::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
  }
  BOOL SetSelectionCharFormat(CHARFORMAT2W& format) {
    format.cbSize = sizeof format;
    return static_cast<BOOL>(
        ::SendMessageW(m_hWnd, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)));
  }
  long StreamIn(int format, EDITSTREAM& stream) {
    return static_cast<long>(::SendMessageW(m_hWnd, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&stream)));
  }
  UINT GetOptions() const { return static_cast<UINT>(::SendMessageW(m_hWnd, EM_GETOPTIONS, 0, 0)); }
  void SetOptions(WORD operation, DWORD flags) { ::SendMessageW(m_hWnd, EM_SETOPTIONS, operation, flags); }
  DWORD SetEventMask(DWORD mask) { return static_cast<DWORD>(::SendMessageW(m_hWnd, EM_SETEVENTMASK, 0, mask)); }
  COLORREF SetBackgroundColor(BOOL useSystem, COLORREF colour) {
    return static_cast<COLORREF>(::SendMessageW(m_hWnd, EM_SETBKGNDCOLOR, useSystem, colour));
  }
  // A counted reference the caller releases; null when the control has none.
  IRichEditOle* GetIRichEditOle() const;
};
