// The display libraries' worker threads: cThread runs its work on a thread
// of its own, cThreadMemberFunction runs one member function of an owner,
// cThreadWorkPacket one member function with an argument it owns and may
// delete itself when its thread ends, cThreadStatus is the base of objects
// that own such a thread.
#pragma once

#include <windows.h>

namespace orn {

class cThread {
 public:
  cThread() = default;
  // Closes the handle; does not wait for the thread.
  virtual ~cThread();
  cThread(const cThread&) = delete;
  cThread& operator=(const cThread&) = delete;

  // Starts the thread (suspended with CREATE_SUSPENDED); false when that fails
  // or when one was started already.
  bool Create(unsigned stackSize = 0, DWORD flags = 0);
  // The work, on the thread: DoWork unless overridden. Its exit code stays 1.
  virtual void Run() { DoWork(); }
  virtual void DoWork() {}
  DWORD Suspend();
  DWORD Resume();
  bool SetPriority(int priority);
  // Waits for the thread to end; true when it has (or never started).
  bool Wait(DWORD milliseconds = INFINITE);
  HANDLE Handle() const { return m_thread; }
  static void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

 protected:
  // An auto-deleting thread object deletes itself when its work ends; start
  // it suspended and touch it no more after its Resume.
  bool m_autoDelete = false;

 private:
  static DWORD WINAPI Start(void* self);
  HANDLE m_thread = nullptr;
};

template <class Owner>
class cThreadMemberFunction : public cThread {
 public:
  using Function = void (Owner::*)();
  cThreadMemberFunction(Owner* owner, Function function) : m_owner(owner), m_function(function) {}
  void Run() override { (m_owner->*m_function)(); }

 private:
  Owner* m_owner;
  Function m_function;
};

// One call of `work` on `manager` with an argument on the heap, zero-filled
// (a trivially copyable type), owned and deleted with the packet.
template <class Manager, class Argument>
class cThreadWorkPacket : public cThread {
 public:
  using Work = void (Manager::*)(Argument*);
  cThreadWorkPacket(Manager* manager, Work work, bool autoDelete)
      : manager(manager), work(work), argument(new Argument{}) {
    m_autoDelete = autoDelete;
  }
  ~cThreadWorkPacket() override {
    if (ownsArgument) delete argument;
  }
  void Run() override {
    exitCode = 1;
    DoWork();
  }
  void DoWork() override { (manager->*work)(argument); }

  Manager* manager;
  Work work;
  Argument* argument;
  bool ownsArgument = true;
  LONG exitCode = 0;
};

class cThreadStatus {
 public:
  virtual ~cThreadStatus() = default;
};

}  // namespace orn
