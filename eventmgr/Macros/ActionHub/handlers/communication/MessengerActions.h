// The instant-messenger clients the messenger status handler steers: the
// two Microsoft clients through their automation object and WM_COMMAND to
// their windows, Skype through the communication manager, Yahoo! Messenger
// by its webcam command alone.
#pragma once

#include <windows.h>

#include <vector>

#include "StdStr.h"

namespace orn {

class IEventMgr;

// One presence status: a name of at most 259 characters and its number.
struct MessengerStatusInfo {
  wchar_t name[260] = {};
  int status = 0;
  // Copies the name, cut to 259 characters; false when it was cut.
  bool SetName(const wchar_t* text);
};
using MessengerStatusList = std::vector<MessengerStatusInfo>;

class IMessengerActions {
 public:
  virtual ~IMessengerActions() = default;
  virtual bool Connect() = 0;
  virtual bool ConnectWindow(HWND window) = 0;
  virtual const MessengerStatusList* GetStatusList() = 0;
  virtual bool IsConnected() = 0;
  virtual bool SetFirstStatus(const wchar_t* name) = 0;
  virtual bool SetSecondStatus(const wchar_t* name) = 0;
  virtual CStdStr<wchar_t> GetFirstStatusName() = 0;
  virtual CStdStr<wchar_t> GetSecondStatusName() = 0;
  virtual bool ToggleStatus() = 0;
  virtual bool SetStatus(bool first) = 0;
  virtual bool IsInFirstStatus(bool& inFirst) { return false; }
  virtual bool StartWebcam() { return false; }
  virtual bool PostConversationCommand() { return false; }
};

// A Microsoft client's constants, shared by every object of that client.
struct MessengerClientProfile {
  const wchar_t* processName;
  const wchar_t* conversationClass;
  UINT conversationWebcam;
  UINT mainWebcam;
  const UINT* commands;  // the status command table's seven commands
};

class HandlerMessengerBase : public IMessengerActions {
 public:
  bool Connect() override { return false; }
  bool ConnectWindow(HWND) override { return Connect(); }
  const MessengerStatusList* GetStatusList() override { return nullptr; }
  bool IsConnected() override { return true; }
  bool SetFirstStatus(const wchar_t* name) override { return Select(m_first, name); }
  bool SetSecondStatus(const wchar_t* name) override { return Select(m_second, name); }
  CStdStr<wchar_t> GetFirstStatusName() override { return m_first.name; }
  CStdStr<wchar_t> GetSecondStatusName() override { return m_second.name; }
  bool ToggleStatus() override;
  bool SetStatus(bool first) override;
  bool IsInFirstStatus(bool& inFirst) override;
  bool StartWebcam() override;
  bool PostConversationCommand() override;

 protected:
  explicit HandlerMessengerBase(MessengerClientProfile& profile);
  MessengerClientProfile& m_profile;
  MessengerStatusList m_statuses;
  MessengerStatusInfo m_first, m_second;

 private:
  bool Select(MessengerStatusInfo& record, const wchar_t* name);
  UINT CommandOf(int status) const;
};

class HandlerMsnMessenger : public HandlerMessengerBase {
 public:
  HandlerMsnMessenger();
};

class HandlerWindowsMessenger : public HandlerMessengerBase {
 public:
  // Reads the installed program's version: from 4.7.0.3000 on, the newer
  // commands for every Windows Messenger object.
  HandlerWindowsMessenger();
};

// Skype's and Yahoo's status names: copied as given, false when cut.
class MessengerNamedStatuses : public IMessengerActions {
 public:
  bool SetFirstStatus(const wchar_t* name) override { return m_first.SetName(name); }
  bool SetSecondStatus(const wchar_t* name) override { return m_second.SetName(name); }
  CStdStr<wchar_t> GetFirstStatusName() override { return m_first.name; }
  CStdStr<wchar_t> GetSecondStatusName() override { return m_second.name; }
  bool ToggleStatus() override { return false; }
  bool PostConversationCommand() override { return true; }

 protected:
  MessengerStatusInfo m_first, m_second;
};

class CSkypeMessengerActions : public MessengerNamedStatuses {
 public:
  explicit CSkypeMessengerActions(IEventMgr* host);
  bool Connect() override { return true; }
  bool ConnectWindow(HWND window) override;
  const MessengerStatusList* GetStatusList() override { return &m_statuses; }
  bool IsConnected() override { return true; }
  bool SetStatus(bool first) override;
  bool IsInFirstStatus(bool& inFirst) override;
  bool StartWebcam() override { return true; }

 private:
  IEventMgr* m_host;
  MessengerStatusList m_statuses;
};

// Yahoo! Messenger: only the webcam command. Its status list stays empty:
// the client reports none to this system.
class CYMessengerActions : public MessengerNamedStatuses {
 public:
  bool Connect() override { return false; }
  bool ConnectWindow(HWND window) override;
  const MessengerStatusList* GetStatusList() override { return nullptr; }
  bool IsConnected() override { return false; }
  bool SetStatus(bool) override { return false; }
  bool StartWebcam() override;

 private:
  HWND m_window = nullptr;
};

// The first active top-level window of the class (GetWindowInfo's caption
// state), or null.
HWND FindActiveWindowOfClass(const wchar_t* windowClass);

}  // namespace orn
