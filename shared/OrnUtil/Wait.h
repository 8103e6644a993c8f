// A wait that keeps the calling thread's messages flowing, the sounds of
// the user's sound scheme for the program's events, and the observer pair.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "OrnUtilApi.h"

enum CWaitStatus {
  WAIT_STILL_WAITING = 0,
  WAIT_ABORTED = 1,
  WAIT_TIMED_OUT = 2,
  WAIT_QUIT_SEEN = 3,
  WAIT_COMMAND_SEEN = 4,
};

// A wait of the product in milliseconds, scaled by the test setting
// "WaitScalePercent" of the event manager's machine key (100 when absent or
// 0); never below 1.
ORNUTIL_API UINT ScaledWait(UINT milliseconds);

class ORNUTIL_API CWait {
 public:
  CWait() = default;
  CWait(const CWait&) = default;
  CWait& operator=(const CWait&) = default;
  virtual ~CWait();

  void Init() { status_ = WAIT_STILL_WAITING; }
  CWaitStatus GetStatus() const { return status_; }
  // From a message handler while Wait runs: ends it with WAIT_ABORTED.
  CWaitStatus Abort();
  // Until timeout milliseconds have passed, a WM_QUIT (or, with
  // stopOnCommand, a WM_COMMAND) is waiting in the queue, or Abort is
  // called. Other messages are dispatched through the thread's framework
  // object meanwhile; the ones that stop the wait stay queued.
  CWaitStatus Wait(DWORD timeout, DWORD interval, bool stopOnCommand);

 private:
  CWaitStatus status_ = WAIT_STILL_WAITING;
};

// Plays the sound the user's scheme assigns to an event of this program
// (named after its application object).
class ORNUTIL_API cWave {
 public:
  enum PlayModeEnum { PLAY_ONCE = 0, PLAY_ONCE_AND_WAIT = 1, PLAY_LOOP = 2 };

  cWave() = default;
  cWave(const cWave&) = delete;
  cWave& operator=(const cWave&) = delete;
  virtual ~cWave();

  bool play(const wchar_t* eventName, PlayModeEnum mode);
  // Stops a looping sound.
  virtual cWave& stopPlay();
  bool isRepeating() const { return repeating_; }

 private:
  bool repeating_ = false;
};

class CSubject;

class ORNUTIL_API CObserver {
 public:
  virtual ~CObserver();
  virtual void Update(CSubject* subject) = 0;
};

// Tells its observers of a change; it does not own them. An observer may
// detach itself while it is told.
class ORNUTIL_API CSubject {
 public:
  CSubject() = default;
  CSubject(const CSubject&) = delete;
  CSubject& operator=(const CSubject&) = delete;
  virtual ~CSubject();

  virtual void Attach(CObserver* observer);
  virtual void Detach(CObserver* observer);
  // Each observer in turn, with this subject when none is given.
  virtual void Notify(CSubject* subject = nullptr);

 private:
  CPtrList observers_;
};
