// The message-pumping wait and its end states, event sounds of the user's
// scheme, and observers told in turn (one detaching itself while told).
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <string>
#include <vector>

#include "Afx.h"
#include "TestSupport.h"
#include "Wait.h"

using namespace zephtest;

namespace {

constexpr UINT kAbortMessage = WM_APP + 7;

// The test program's application object, as the event manager has one.
CWinApp g_app(L"ZephWaitsTest");

// A window of the test's thread that notes the commands it receives and
// aborts the wait it is given when told to.
class CommandWindow {
 public:
  CommandWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZephWaitsTestWindow";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~CommandWindow() { DestroyWindow(hwnd_); }
  CommandWindow(const CommandWindow&) = delete;
  CommandWindow& operator=(const CommandWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  int commands = 0;
  CWait* toAbort = nullptr;
  CWaitStatus abortAnswer = WAIT_STILL_WAITING;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CommandWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == WM_COMMAND) ++self->commands;
    if (self && message == kAbortMessage && self->toAbort) self->abortAnswer = self->toAbort->Abort();
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  HWND hwnd_;
};

bool Queued(UINT message) {
  MSG msg;
  return PeekMessageW(&msg, nullptr, message, message, PM_REMOVE) != FALSE;
}

TEST(WaitTest, ACommandEndsTheWaitAndStaysQueued) {
  CommandWindow window;
  CWait wait;
  ASSERT_TRUE(PostMessageW(window.hwnd(), WM_COMMAND, 1, 0));
  EXPECT_EQ(wait.Wait(60000, 50, true), WAIT_COMMAND_SEEN);
  EXPECT_EQ(wait.GetStatus(), WAIT_COMMAND_SEEN);
  EXPECT_EQ(window.commands, 0);
  EXPECT_TRUE(Queued(WM_COMMAND));
}

TEST(WaitTest, WithoutStopOnCommandTheCommandIsHandledAndTheWaitTimesOut) {
  CommandWindow window;
  CWait wait;
  ASSERT_TRUE(PostMessageW(window.hwnd(), WM_COMMAND, 1, 0));
  const DWORD start = GetTickCount();
  EXPECT_EQ(wait.Wait(1000, 50, false), WAIT_TIMED_OUT);
  EXPECT_GE(GetTickCount() - start, 1000u);
  EXPECT_EQ(window.commands, 1);
  EXPECT_FALSE(Queued(WM_COMMAND));
}

TEST(WaitTest, AQuitMessageEndsTheWaitAndStaysQueued) {
  CWait wait;
  PostQuitMessage(3);
  EXPECT_EQ(wait.Wait(60000, 50, true), WAIT_QUIT_SEEN);
  EXPECT_TRUE(Queued(WM_QUIT));
}

TEST(WaitTest, AHandlerAbortsTheWait) {
  CommandWindow window;
  CWait wait;
  window.toAbort = &wait;
  ASSERT_TRUE(PostMessageW(window.hwnd(), kAbortMessage, 0, 0));
  EXPECT_EQ(wait.Wait(60000, 10, false), WAIT_ABORTED);
  EXPECT_EQ(window.abortAnswer, WAIT_ABORTED);
  // A finished wait keeps its status until Init.
  EXPECT_EQ(wait.Abort(), WAIT_ABORTED);
  EXPECT_EQ(wait.Wait(60000, 10, false), WAIT_ABORTED);
  CWait copy(wait);
  EXPECT_EQ(copy.GetStatus(), WAIT_ABORTED);
  wait.Init();
  EXPECT_EQ(wait.GetStatus(), WAIT_STILL_WAITING);
  EXPECT_EQ(wait.Wait(0, 1, false), WAIT_TIMED_OUT);
  EXPECT_EQ(wait.Abort(), WAIT_TIMED_OUT);  // only a running wait is aborted
  copy = wait;
  EXPECT_EQ(copy.GetStatus(), WAIT_TIMED_OUT);
}

// ---------------------------------------------------------------------------
// A short silent sound file, registered for the event "Ding" of this
// program in the user's current scheme.
class WaveTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.Path() + L"ding.wav";
    std::string wav = "RIFF____WAVEfmt ";
    auto put32 = [&wav](DWORD v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&wav](WORD v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    put32(16);
    put16(WAVE_FORMAT_PCM);
    put16(1);
    put32(8000);
    put32(8000);
    put16(1);
    put16(8);
    wav += "data";
    put32(800);
    wav.append(800, static_cast<char>(0x80));
    const DWORD riff = static_cast<DWORD>(wav.size() - 8);
    memcpy(&wav[4], &riff, 4);
    HANDLE h = CreateFileW(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, wav.data(), static_cast<DWORD>(wav.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(sound_.SetString(file_));
  }

  TempDir dir_;
  std::wstring file_;
  RegValueGuard sound_{HKEY_CURRENT_USER, L"AppEvents\\Schemes\\Apps\\ZephWaitsTest\\Ding\\.Current", L""};
};

TEST_F(WaveTest, PlaysTheSchemesSoundOfTheEvent) {
  cWave wave;
  EXPECT_FALSE(wave.isRepeating());
  EXPECT_FALSE(wave.play(L"NoSuchEvent", cWave::PLAY_ONCE));
  EXPECT_FALSE(wave.play(L"NoSuchEvent", cWave::PLAY_LOOP));
  EXPECT_FALSE(wave.isRepeating());

  EXPECT_TRUE(wave.play(L"Ding", cWave::PLAY_ONCE));
  EXPECT_FALSE(wave.isRepeating());
  // Played to its end: the answer is the platform's for that request (here,
  // without a sound device, it has none to give).
  const bool waited = PlaySoundW(file_.c_str(), nullptr, SND_NODEFAULT | SND_NOWAIT | SND_APPLICATION) != FALSE;
  EXPECT_EQ(wave.play(L"Ding", cWave::PLAY_ONCE_AND_WAIT), waited);
  EXPECT_FALSE(wave.isRepeating());

  EXPECT_TRUE(wave.play(L"Ding", cWave::PLAY_LOOP));
  EXPECT_TRUE(wave.isRepeating());
  EXPECT_EQ(&wave.stopPlay(), &wave);
  EXPECT_FALSE(wave.isRepeating());

  EXPECT_TRUE(wave.play(L"Ding", cWave::PLAY_LOOP));
  EXPECT_FALSE(wave.play(L"NoSuchEvent", cWave::PLAY_ONCE));  // a new play clears the flag
  EXPECT_FALSE(wave.isRepeating());
}

// ---------------------------------------------------------------------------
class Recorder : public CObserver {
 public:
  Recorder(std::vector<std::pair<const Recorder*, CSubject*>>& log, bool detachSelf = false)
      : log_(log), detachSelf_(detachSelf) {}
  void Update(CSubject* subject) override {
    log_.emplace_back(this, subject);
    if (detachSelf_) subject->Detach(this);
  }

 private:
  std::vector<std::pair<const Recorder*, CSubject*>>& log_;
  bool detachSelf_;
};

TEST(ObserverTest, ObserversAreToldInTurn) {
  std::vector<std::pair<const Recorder*, CSubject*>> log;
  Recorder a(log), b(log);
  CSubject subject, other;
  subject.Attach(&a);
  subject.Attach(&b);
  subject.Attach(&a);  // twice
  subject.Notify();
  using Log = std::vector<std::pair<const Recorder*, CSubject*>>;
  EXPECT_EQ(log, (Log{{&a, &subject}, {&b, &subject}, {&a, &subject}}));
  log.clear();
  subject.Notify(&other);
  EXPECT_EQ(log, (Log{{&a, &other}, {&b, &other}, {&a, &other}}));

  log.clear();
  subject.Detach(&a);  // the first occurrence
  Recorder absent(log);
  subject.Detach(&absent);
  subject.Notify();
  EXPECT_EQ(log, (Log{{&b, &subject}, {&a, &subject}}));
}

TEST(ObserverTest, AnObserverDetachesItselfWhileItIsTold) {
  std::vector<std::pair<const Recorder*, CSubject*>> log;
  Recorder once(log, true), stays(log), last(log, true);
  CSubject subject;
  subject.Attach(&once);
  subject.Attach(&stays);
  subject.Attach(&last);
  subject.Notify();
  using Log = std::vector<std::pair<const Recorder*, CSubject*>>;
  EXPECT_EQ(log, (Log{{&once, &subject}, {&stays, &subject}, {&last, &subject}}));
  log.clear();
  subject.Notify();
  EXPECT_EQ(log, (Log{{&stays, &subject}}));
}

}  // namespace
