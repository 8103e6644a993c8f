// The test host of the Bluetooth wizard, playing the Bluetooth service: it
// stages the library with its files in a folder of its own, loads
// "BtPairWizGI.dll" by name from there, owns the command block, calls
// GuiRegister and GuiCommand from the caller's thread, and records every
// notification posted to its window (a thread of its own) with its numbers.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GuiCommandBlock.h"

namespace zephtest {

struct Notification {
  UINT message;
  WPARAM code;
  LPARAM lParam;
};

class BtServHost {
 public:
  static constexpr UINT kHostMessage = WM_APP + 0x77;

  // Copies testbin\btwiz\ (the library, its customisation files and its
  // BTWizard\ folder) into a new folder under the prefix's temporary folder.
  BtServHost();
  ~BtServHost();
  BtServHost(const BtServHost&) = delete;
  BtServHost& operator=(const BtServHost&) = delete;

  const std::wstring& Folder() const { return folder_; }
  // Loads the library by name from the folder; false when it does not load
  // or lacks an export.
  bool Load();
  bool Loaded() const { return module_ != nullptr; }

  GuiCommandBlock& Block() { return block_; }
  HWND Window() const { return window_; }

  int Register(HWND window = reinterpret_cast<HWND>(-1));  // -1: the host's window
  // Sets the block's command (and, for 2 or 5, page or popup when given) and calls GuiCommand.
  int Command(int command);
  int ShowPage(int pageIndex);  // command 2 with page = index + 1
  int Update(uint32_t flags);   // command 3 with those flags

  // Notifications so far, in order; waits (no sleeping) for a code to come.
  std::vector<Notification> Received();
  std::vector<int> Codes();
  bool WaitForCode(int code, DWORD timeoutMs = 20000);
  // Waits until the wizard's thread has handled what came before (a
  // message sent to its window, when one is given) and the host window's
  // queue has been drained of everything posted before that, so that
  // "nothing came" is a fact and not a guess.
  void Settle(HWND wizardWindow = nullptr);
  // The wizard's top-level window (its class is the frame's), null when none.
  HWND WizardWindow() const;
  // Waits, pumping, for the wizard window to come or to go.
  HWND WaitForWizard(DWORD timeoutMs = 20000) const;
  bool WaitForNoWizard(DWORD timeoutMs = 20000) const;
  void ClearReceived();

 private:
  void Run();

  std::wstring folder_;
  HMODULE module_ = nullptr;
  GuiRegisterFn register_ = nullptr;
  GuiCommandFn command_ = nullptr;
  GuiCommandBlock block_{};

  std::thread thread_;
  HWND window_ = nullptr;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Notification> received_;
  unsigned settled_ = 0;
};

}  // namespace zephtest
