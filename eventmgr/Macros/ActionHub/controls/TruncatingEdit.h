// An edit control for a long text (a path): without the focus it shows the
// text compacted to its width, with a tooltip holding the whole text; with
// the focus it shows the whole text. The exchange functions of its dialogs.
#pragma once

#include <functional>
#include <vector>

#include "Afx.h"

namespace orn {

class TruncatingEdit : public CEdit {
  DECLARE_DYNAMIC(TruncatingEdit)
 public:
  // The event raised with the new full text when it changes.
  class TextModified {
   public:
    void Connect(std::function<void(const CString&)> receiver) { m_receivers.push_back(std::move(receiver)); }
    void operator()(const CString& text) const {
      for (const auto& receiver : m_receivers) receiver(text);
    }

   private:
    std::vector<std::function<void(const CString&)>> m_receivers;
  };

  explicit TruncatingEdit(const CString& text = CString());
  ~TruncatingEdit() override;

  // With the focus, the window's text is taken over first.
  CString GetFullText();
  void SetFullText(const CString& text, bool raise);
  BOOL PreTranslateMessage(MSG* msg) override;

  TextModified textModified;

 protected:
  void TakeWindowText();
  CString ShortenedText();
  bool EnsureToolTip();
  afx_msg void OnSetFocusReflect();
  afx_msg void OnKillFocusReflect();

  CToolTipCtrl* m_toolTip = nullptr;
  CString m_fullText;

  DECLARE_MESSAGE_MAP()
};

// Saving takes the control's full text, loading sets it (without raising
// textModified); a plain edit gets a passing object for the exchange.
void DDX_TruncatingText(CDataExchange* dx, int id, CString& text);
// Saving fails on an edit that is empty or holds only white space, after
// telling the message (when given).
void DDX_RequireText(CDataExchange* dx, int id, const wchar_t* message);

}  // namespace orn
