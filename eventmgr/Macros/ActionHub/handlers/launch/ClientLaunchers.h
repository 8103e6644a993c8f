// "Email" and "Calendar": a button starts the user's mail program or
// calendar, the one chosen in the handler's panel or the system's default
// client as registered under "Software\Clients". Without a calendar client
// the Date and Time panel opens; without the desktop window manager the
// calendar is Outlook's.
#pragma once

#include <vector>

#include "Handler.h"
#include "OrnXML.h"

namespace orn {

struct CEmailClientData {
  CStdStr<wchar_t> name;
  CStdStr<wchar_t> commandKey;  // below "Software\Clients\Mail\", or the web-mail address
};

// The registered mail clients and the default one, rebuilt on demand.
class EmailClientList {
 public:
  // Both views, native first, after emptying the list.
  void Rebuild();
  void Clear() { clients.clear(); }

  std::vector<CEmailClientData> clients;
  CStdStr<wchar_t> defaultName;
  CStdStr<wchar_t> defaultCommandKey;

 private:
  void AddView(REGSAM view);
};

// A panel of one drop-down list of clients, each item carrying its index in
// the handler's list: a selection change and WM_CLOSE write the choice,
// WM_CLOSE then empties the list.
class ClientChoiceDlg : public ornxml::CXMLDialog {
 public:
  ClientChoiceDlg(UINT templateId, int control, CWnd* parent);

 protected:
  // Empties the list control and adds the names in order.
  void FillList(const std::vector<const CStdStr<wchar_t>*>& names);
  virtual size_t ClientCount() const = 0;
  virtual void WriteChoice(size_t index) = 0;
  virtual void ForgetClients() = 0;

  afx_msg void OnSelChange();
  LRESULT OnCloseMessage(WPARAM, LPARAM);

  int m_control;
};

class CHandlerEmail;

// Drop-down list 15045 of the clients, writing "EmailClient".
class CHandlerEmailDlg : public ClientChoiceDlg {
 public:
  enum { IDD = 15061, IDC_CLIENTS = 15045 };
  CHandlerEmailDlg(CWnd* parent, CHandlerEmail* handler);

  BOOL OnInitDialog() override;

 protected:
  size_t ClientCount() const override;
  void WriteChoice(size_t index) override;
  void ForgetClients() override;
  DECLARE_MESSAGE_MAP()

 private:
  CHandlerEmail* m_handler;
};

class CHandlerEmail : public HandlerWithConfigDlg<CHandlerEmailDlg, CHandlerEmail> {
 public:
  CHandlerEmail();
  ~CHandlerEmail() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Always 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  bool IsConfigWindowSuppressed(CWnd* parent, int x, int y) override;
  // Leaves the window alone when "ShowUIDlg" is false.
  int DestroyConfigWindow() override;

  EmailClientList& Clients() { return m_clients; }
  // The web-mail entry's address: "IDS_WEBMAIL_ADDRESS" of the library's
  // customisation file.
  static CStdStr<wchar_t> WebMailAddress();

 private:
  int Attempt(REGSAM view);
  EmailClientList m_clients;
};

struct CCalendarClientData {
  CStdStr<wchar_t> name;
  CStdStr<wchar_t> commandKey;  // below "Software\Clients\Calendar\"
};

class HandlerCalendar;

// Sorted drop-down list 17083 of the clients, writing "CalendarClient";
// opening writes nothing.
class CHandlerCalendarDlg : public ClientChoiceDlg {
 public:
  enum { IDD = 15118, IDC_CLIENTS = 17083 };
  CHandlerCalendarDlg(CWnd* parent, HandlerCalendar* handler);

  BOOL OnInitDialog() override;

 protected:
  size_t ClientCount() const override;
  void WriteChoice(size_t index) override;
  void ForgetClients() override;
  DECLARE_MESSAGE_MAP()

 private:
  HandlerCalendar* m_handler;
};

class HandlerCalendar : public HandlerWithConfigDlg<CHandlerCalendarDlg, HandlerCalendar> {
 public:
  HandlerCalendar();
  ~HandlerCalendar() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  bool IsConfigWindowSuppressed(CWnd* parent, int x, int y) override;
  // False without the desktop window manager.
  int DestroyConfigWindow() override;

  // The 64-bit view, then the 32-bit one; the second pass sets a default
  // only when the first found none.
  void ListClients();
  std::vector<CCalendarClientData> clients;
  CStdStr<wchar_t> defaultName;
  CStdStr<wchar_t> defaultCommandKey;

 private:
  void ListView(REGSAM view);
  bool Attempt(REGSAM view);
};

// dwmapi.dll loads (Vista and later).
bool DesktopWindowManagerAvailable();

}  // namespace orn
