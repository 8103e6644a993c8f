/*
 * Runs a message-only window on a thread of its own and collects what the library posts to it,
 * while the test's thread drives the library through two exports. The window procedure appends to
 * received_ and counts settle markers in settled_, both under lock_, and signals changed_, on
 * which WaitForCode and Settle sleep. Until Load has bound the exports, Register and Command
 * answer -1. Commands carry their arguments in block_, whose address Register hands over.
 */
#include "BtServHost.h"

#include <filesystem>

#include "DesktopKit.h"
#include "ProcAddress.h"
#include "TestSupport.h"

namespace zephtest {

namespace {
constexpr UINT kSettle = WM_APP + 0x78;
const wchar_t kClass[] = L"ZephBtServHostWnd";
}  // namespace

BtServHost::BtServHost() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  folder_ = std::wstring(temp) + L"btwiz" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  // A folder left by an earlier process with the same id goes first; the error_code overloads
  // report failures without throwing.
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
  std::filesystem::copy(TestDir() + L"btwiz", folder_, std::filesystem::copy_options::recursive, error);

  // The thread uses these locals by reference, so the constructor must not return before ready is
  // set.
  std::mutex started;
  std::condition_variable up;
  bool ready = false;
  thread_ = std::thread([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      // Messages that arrive while CreateWindowExW still runs find no pointer yet and go to
      // DefWindowProcW.
      auto* self = reinterpret_cast<BtServHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self && message == kHostMessage) {
        std::lock_guard<std::mutex> guard(self->lock_);
        self->received_.push_back({message, wParam, lParam});
        self->changed_.notify_all();
        return 0;
      }
      if (self && message == kSettle) {
        std::lock_guard<std::mutex> guard(self->lock_);
        ++self->settled_;
        self->changed_.notify_all();
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, kClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard<std::mutex> guard(started);
      window_ = window;
      ready = true;
      up.notify_all();
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A window can be destroyed only by the thread that created it, so this stands after the loop
    // and not in the destructor.
    DestroyWindow(window);
  });
  std::unique_lock<std::mutex> guard(started);
  up.wait(guard, [&] { return ready; });
}

BtServHost::~BtServHost() {
  PostMessageW(window_, WM_QUIT, 0, 0);
  thread_.join();
}

bool BtServHost::Load() {
  SetDllDirectoryW(folder_.c_str());
  module_ = LoadLibraryW(L"BtPairWizGI.dll");
  // The default search order is restored before the result is looked at, so a failed load does not
  // leave the folder in it.
  SetDllDirectoryW(nullptr);
  if (!module_) return false;
  register_ = BindExport<GuiRegisterFn>(module_, "GuiRegister");
  command_ = BindExport<GuiCommandFn>(module_, "GuiCommand");
  return register_ && command_;
}

int BtServHost::Register(HWND window) {
  // -1 stands for the host's own window, which leaves null free to be passed on as null.
  if (window == reinterpret_cast<HWND>(-1)) window = window_;
  return register_ ? register_(window, kHostMessage, &block_) : -1;
}

int BtServHost::Command(int command) {
  block_.command = command;
  return command_ ? command_(0) : -1;
}

int BtServHost::ShowPage(int pageIndex) {
  // Pages in the block count from 1: index 0 is sent as 1.
  block_.page = pageIndex + 1;
  return Command(guicmd::kShowPage);
}

int BtServHost::Update(uint32_t flags) {
  block_.eventFlags = flags;
  return Command(guicmd::kUpdatePage);
}

std::vector<Notification> BtServHost::Received() {
  std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

std::vector<int> BtServHost::Codes() {
  std::vector<int> codes;
  for (const Notification& n : Received()) codes.push_back(static_cast<int>(n.code));
  return codes;
}

bool BtServHost::WaitForCode(int code, DWORD timeoutMs) {
  std::unique_lock<std::mutex> guard(lock_);
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
    for (const Notification& n : received_)
      if (static_cast<int>(n.code) == code) return true;
    return false;
  });
}

void BtServHost::Settle(HWND wizardWindow) {
  if (wizardWindow) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(wizardWindow, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &answer);
  }
  unsigned target;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Read before the marker is posted: with settled_ at 2 the target is 3. Posted messages are
    // taken in order, so once this marker is counted, earlier notifications are already in
    // received_.
    target = settled_ + 1;
  }
  PostMessageW(window_, kSettle, 0, 0);
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait_for(guard, std::chrono::seconds(30), [&] { return settled_ >= target; });
}

HWND BtServHost::WizardWindow() const {
  struct Search {
    DWORD pid;
    std::wstring title;
    HWND found;
  } search{GetCurrentProcessId(), {}, nullptr};
  // Message-only windows are not enumerated, so the host's own window cannot match. Returning
  // FALSE stops at the first hit.
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        RECT rect{};
        GetClientRect(window, &rect);
        // The frame: a visible pop-up whose client area is the background's.
        if (pid == s->pid && IsWindowVisible(window) && rect.right == 700 && rect.bottom == 500) {
          s->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND BtServHost::WaitForWizard(DWORD timeoutMs) const {
  HWND found = nullptr;
  PumpUntil([&] { return (found = WizardWindow()) != nullptr; }, timeoutMs);
  return found;
}

bool BtServHost::WaitForNoWizard(DWORD timeoutMs) const {
  return PumpUntil([&] { return WizardWindow() == nullptr; }, timeoutMs);
}

void BtServHost::ClearReceived() {
  std::lock_guard<std::mutex> guard(lock_);
  received_.clear();
}

}  // namespace zephtest
