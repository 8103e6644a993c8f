// The manager of a display whose screen is two indicator lamps: a new
// e-mail or instant message blinks its lamp for the notification duration,
// and the lamp's key opens the mail or message (or the mail program).
#pragma once

#include <atomic>

#include "DisplayStateMgrBase.h"
#include "Thread.h"

namespace velmaris {

using namespace orn;

// One blinking lamp on a worker thread of its own: setting 5 for ten
// seconds, 4 for the rest of the duration, then 6.
class cLEDState : public cThreadStatus {
 public:
  cLEDState(IDisplayDevice* device, LONG lamp) : m_device(device), m_lamp(lamp) {}
  // Stops the blinking: sends setting 6 and waits for the thread.
  ~cLEDState() override;
  bool Start(ULONG duration);
  // Sends the phase's setting; `wait` receives the time to wait.
  bool Step(DWORD& wait);
  bool Finished() const { return m_phase == 4; }

 private:
  void BlinkLoop();

  std::atomic<bool> m_stop{false};
  IDisplayDevice* m_device;
  std::atomic<LONG> m_phase{4};
  LONG m_lamp;
  ULONG m_duration = 0;
  cThreadMemberFunction<cLEDState>* m_thread = nullptr;
};

class cLEDDisplayStateMgr : public CDisplayStateMgr {
 public:
  ~cLEDDisplayStateMgr() override;
  void OnEvent(cEventNotificationHolder* holder) override;
  bool Attach(IDisplayDevice* device) override;

 private:
  void Restart(cLEDState*& lamp, LONG index);
  // Runs an action object by class name; nothing when no plug-in makes it.
  void RunItem(const wchar_t* className, const CStdStr<wchar_t>& argument);
  CStdStr<wchar_t>& Emailer() { return m_texts[0]; }
  CStdStr<wchar_t>& Item() { return m_texts[1]; }
  CStdStr<wchar_t>& Contact() { return m_texts[2]; }

  cLEDState* m_emailLamp = nullptr;
  cLEDState* m_messageLamp = nullptr;
};

// Starts the user's mail program ("Clients\Mail"); nothing when none is set.
void StartMailProgram();

}  // namespace velmaris
