// The four pages of the radio-link wizard and the securing procedure they
// carry out with the driver layer: while a page is shown it holds the
// registrations of the events it waits for; their callbacks (on the driver
// library's notification thread) post page messages, so that every decision
// is taken on the window's thread.
#pragma once

#include <windows.h>

#include "DrvBinding.h"
#include "WizardPage.h"

namespace rfpairwiz {

// WM_USER's wParam to a page.
constexpr WPARAM PAGE_NEXT = 0x2000;
constexpr WPARAM PAGE_RESTART = 0x2001;

// Keyboard status codes of the secure link (bits 0 to 15 of the event's
// parameter; the state above).
constexpr ULONG kStatusSecureRequest = 0x202;
constexpr ULONG kStatusKey = 0x204;

class CRfPage : public wizard::CPageBase {
 public:
  CRfPage(UINT templateId, bool twoStep, ULONG device);

 protected:
  // A callback registration with this page as the caller value; the handle
  // (none: -1) and, with debug bit 0x1, the failure's box.
  QD_HANDLE Register(ULONG device, QD_EVENT type, ULONG param, ULONG flags, QD_EVENT_CALLBACK callback,
                     const wchar_t* failure);
  static void Unregister(QD_HANDLE& handle);
  // Page messages reach only the current page (a callback may still post
  // to a page that was just left).
  bool IsCurrent() const;
  CWnd* Frame() const { return GetFrame(); }
  void PostClose() const;
  void SetItemText(int id, const wchar_t* key);
  static void PostToPage(ULONGLONG caller, WPARAM message);
  // The restart of the sequence at the Wait page, in its three-step form.
  void Restart();
  bool Next();

  afx_msg LRESULT OnPageMessage(WPARAM wParam, LPARAM lParam);
  // PAGE_NEXT and, on the pages that restart, PAGE_RESTART.
  virtual void OnPageNext() { Next(); }
  virtual void OnPageRestart() {}

  bool m_bTwoStep;  // not used: the program-wide flag decides
  ULONG m_device;

  DECLARE_MESSAGE_MAP()
};

class CPageWait : public CRfPage {
 public:
  CPageWait(bool twoStep, ULONG device);
  const wchar_t* GetInfoTextId() override { return L"WAIT_INFO"; }
  UINT GetTemplateId() override;
  void OnEnterPage() override;
  void OnLeavePage() override;

 protected:
  static ULONG OnWaitKeyboardStatus(ULONGLONG caller, QD_EVENT_DATA* event);
  afx_msg void OnOkButton();
  QD_HANDLE m_hStatus = QD_INVALID_HANDLE_VALUE;
  DECLARE_MESSAGE_MAP()
};

class CPageCloseLock : public CRfPage {
 public:
  CPageCloseLock(bool twoStep, ULONG device, ULONG receiver);
  const wchar_t* GetInfoTextId() override { return L"CLOSELOCK_INFO"; }
  UINT GetTemplateId() override;
  void OnEnterPage() override;
  void OnLeavePage() override;

 protected:
  static ULONG OnCloseLockStatus(ULONGLONG caller, QD_EVENT_DATA* event);
  void OnPageRestart() override { Restart(); }
  ULONG m_receiver;
  QD_HANDLE m_hKeyboard = QD_INVALID_HANDLE_VALUE;
  QD_HANDLE m_hReceiver = QD_INVALID_HANDLE_VALUE;
};

class CPageWaitKey : public CRfPage {
 public:
  CPageWaitKey(bool twoStep, ULONG device, ULONG receiver);
  const wchar_t* GetInfoTextId() override { return L"WAIT_KEY_INFO"; }
  UINT GetTemplateId() override;
  void OnEnterPage() override;
  void OnLeavePage() override;

 protected:
  static ULONG OnWaitKeyStatus(ULONGLONG caller, QD_EVENT_DATA* event);
  void OnPageRestart() override { Restart(); }
  // A box holding more than three characters hands the focus on and is
  // disabled; what was typed is never read.
  void OnKeyEditChange(int id);
  afx_msg void OnEdit1() { OnKeyEditChange(1010); }
  afx_msg void OnEdit2() { OnKeyEditChange(1011); }
  afx_msg void OnEdit3() { OnKeyEditChange(1012); }
  afx_msg void OnEdit4() { OnKeyEditChange(1013); }
  ULONG m_receiver;  // not used
  QD_HANDLE m_hStatus = QD_INVALID_HANDLE_VALUE;
  DECLARE_MESSAGE_MAP()
};

class CPageFinish : public CRfPage {
 public:
  CPageFinish();
  const wchar_t* GetInfoTextId() override { return L"FINISH_INFO"; }
  UINT GetTemplateId() override;
  void OnEnterPage() override;

 protected:
  // The last page's button ends the wizard; on another page it goes on.
  afx_msg void OnFinishButton();
  DECLARE_MESSAGE_MAP()
};

}  // namespace rfpairwiz
