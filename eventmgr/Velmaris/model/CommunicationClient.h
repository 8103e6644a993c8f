// The event manager's client of the maker's outside communication manager:
// one per process, created on the first request (or when the server
// announces its start), connected to the server's two classes with an event
// sink on each. It learns the applications the server watches and their
// calls, lights the media keyboard's call indicator and, right after
// connecting, decides on the one-time recommendation dialogs. Window thread
// only: it initialises COM there and the server's events arrive there.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include "HostInterfaces.h"
#include "QCMWrapper.h"

namespace velmaris {

using namespace orn;
using Text = CStdStr<wchar_t>;

// The communication manager's events, in the order of its dispatch
// interface's table; only three have an effect in the client.
class ITarvCommunicationManagerEvents {
 public:
  virtual void OnCallStatus(const Text& client, const Text& application, const Text& party, const Text& call,
                            long status) = 0;
  virtual void OnActiveApplication(const Text& client, const Text& application, const Text& party, long mode) = 0;
  virtual void OnContactStatus(const Text&, const Text&, const Text&, const Text&) {}
  virtual void OnContactCount(const Text&, const Text&, long, long) {}
  virtual void OnConversationStatus(const Text&, const Text&, const Text&, long) {}
  virtual void OnAttachStatus(const Text&, long, const Text&) {}
  virtual void OnUserStatus(const Text&, long, const Text&, const Text&) {}
  virtual void OnApplicationState(const Text&, const Text&, long) {}
  virtual void OnApplicationSelected(const Text& client, const Text& previous, const Text& application) = 0;
  virtual void OnServerStarted() {}
  virtual void OnServerStopping() {}
  virtual void OnVoicemailStatus(const Text&, long, const Text&) {}

 protected:
  ~ITarvCommunicationManagerEvents() = default;
};

// The device manager's events 1 to 8; none has an effect in the client.
class ITarvDeviceManagerEvents {
 public:
  virtual void OnDeviceArrived(const Text&, long, long, const VARIANT&, const VARIANT&) {}
  virtual void OnDeviceRemoved(const Text&, long, long, const VARIANT&, const VARIANT&) {}
  virtual void OnDeviceChanged(const Text&, long, long, const VARIANT&, const VARIANT&) {}
  virtual void OnDeviceList(const Text&, long, long, const VARIANT&) {}
  virtual void OnDeviceValue(const Text&, long, long, const VARIANT&) {}
  virtual void OnClientAttached(long, const Text&) {}
  virtual void OnClientDetached(long, const Text&) {}
  virtual void OnDeviceError(const Text&, ULONG) {}

 protected:
  ~ITarvDeviceManagerEvents() = default;
};

class CVelmarisQCMWrapper : public IVelmarisQCMWrapper,
                            public ITarvCommunicationManagerEvents,
                            public ITarvDeviceManagerEvents {
 public:
  explicit CVelmarisQCMWrapper(IEventMgr* owner);
  ~CVelmarisQCMWrapper() override;
  CVelmarisQCMWrapper(const CVelmarisQCMWrapper&) = delete;
  CVelmarisQCMWrapper& operator=(const CVelmarisQCMWrapper&) = delete;

  void DialNumber(Text number, Text application) override;
  void AnswerOrShow() override;
  void CallContact(Text contact, Text application) override;
  void OpenConversation(Text contact, Text application) override;
  void HangUp() override;
  void ShowActiveApplication() override;
  bool GetSkypeStatus(long& status) override;
  bool SetSkypeStatus(long status) override;
  void SetCallIndicator(int state) override;
  bool GetInstalledApplications(std::vector<Text>& list) override;
  bool ShowApplication(Text application, bool dialPad) override;
  bool IsApplicationInstalled(Text application) override;
  bool IsVoipEnabled() override;

  // True when connected. A failed attempt leaves nothing advised or held.
  bool Connect();
  void Disconnect();
  void CheckRecommendation();

  void OnCallStatus(const Text& client, const Text& application, const Text& party, const Text& call,
                    long status) override;
  void OnActiveApplication(const Text& client, const Text& application, const Text& party, long mode) override;
  void OnApplicationSelected(const Text& client, const Text& previous, const Text& application) override;

  static bool IsConnected();

 private:
  bool CreateServer();
  void RedirectionBackOn();
  // What a connection made, undone: sinks unadvised, objects released,
  // the applications forgotten.
  void ReleaseServers();
  bool IsKnown(const Text& application) const;
  // The server's state of the application; -1 when it cannot tell.
  long ApplicationState(const Text& application);
  void SetActive(const Text& application, bool alsoCall);
};

// The one client: the existing one, else a new connected one (none when it
// cannot connect; the next request tries again).
CVelmarisQCMWrapper* GetQCMWrapperInstance(IEventMgr* owner);
// The existing client or none.
CVelmarisQCMWrapper* ExistingQCMWrapper();
// The server announced its start: a client is made, or the existing one
// connects again.
void OnCommunicationManagerStarted(IEventMgr* owner);
// The client goes (the server asked for it, or the program ends).
void DestroyQCMWrapper();

}  // namespace velmaris
