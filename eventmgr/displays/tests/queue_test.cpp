// The screen queue's choice: priority, then the newer time stamp, then the
// smaller kind; a stack shows its newest entry and closes whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenQueue.h"

namespace qktest {
namespace {

using orn::cEventNotification;
using orn::cEventNotificationHolder;

// Counts the notifications alive, so that releases can be checked.
int g_alive = 0;
// Raises g_alive when built and lowers it when destroyed, so the count falls only when the last
// holder reference lets the notification go.
class Counted : public cEventNotification {
 public:
  Counted(LONG kind, const wchar_t* text) : cEventNotification(kind, text) { ++g_alive; }
  ~Counted() override { --g_alive; }
};

// Copies each text as it is shown, since the notification may be gone once its stack is closed.
struct Shown : qk::IEventQueueListener {
  void Show(cEventNotificationHolder* holder, int, int) override { texts.push_back(holder->notification->m_text.c_str()); }
  std::vector<std::wstring> texts;
};

struct Push {
  LONG kind;
  int64_t time;
  const wchar_t* text;
};

// Pushes each (the queue keeps its own reference), then shows the top and
// closes the current stack until nothing is left: the screens in order.
std::vector<std::wstring> ShowAll(const std::vector<Push>& pushes) {
  // Declared before the queue, which holds a pointer to it, so it is destroyed after the queue.
  Shown shown;
  qk::cPriorityQueue queue(&shown);
  for (const Push& p : pushes) {
    // The count of 1 is the test's own reference. Push adds the queue's, so dropping the test's
    // below leaves the queue as sole owner.
    auto* holder = new cEventNotificationHolder{new Counted(p.kind, p.text), 1};
    EXPECT_TRUE(queue.Push(holder, qk::PriorityOf(p.kind), p.time));
    orn::ReleaseNotificationHolder(holder);
  }
  while (queue.ShowTop()) queue.PopCurrent();
  // -1 stands for no current stack, the state once the last one is closed.
  EXPECT_EQ(queue.CurrentKind(), -1);
  return shown.texts;
}

TEST(ScreenQueue, ChoosesByPriorityThenTimeThenKind) {
  const struct {
    const char* name;
    bool interruptMedia;
    std::vector<Push> pushes;
    std::vector<std::wstring> screens;
  } cases[] = {
      {"media (3) beats an older e-mail (4)", false, {{1, 100, L"mail"}, {3, 101, L"media"}}, {L"media", L"mail"}},
      {"mail interrupts music", true, {{1, 100, L"mail"}, {3, 101, L"media"}}, {L"mail", L"media"}},
      {"the newest of a stack; a close removes the stack",
       false,
       {{1, 100, L"mail 1"}, {2, 103, L"message"}, {1, 105, L"mail 2"}},
       {L"mail 2", L"message"}},
      {"same second, same priority: the smaller kind", false, {{2, 100, L"message"}, {1, 100, L"mail"}}, {L"mail", L"message"}},
      {"information beats menu help, mail and media",
       false,
       {{15, 200, L"help"}, {1, 201, L"mail"}, {3, 202, L"media"}, {13, 100, L"info"}},
       {L"info", L"media", L"mail", L"help"}},
      {"flash progress (0) beats information", false, {{13, 300, L"info"}, {14, 100, L"flash"}}, {L"flash", L"info"}},
      {"nothing queued shows nothing", false, {}, {}},
  };
  for (const auto& c : cases) {
    // The switch belongs to no queue object, so it is set before the pushes of each case and must
    // be put back after the loop, or later tests would inherit it.
    qk::SetInterruptMedia(c.interruptMedia);
    EXPECT_EQ(ShowAll(c.pushes), c.screens) << c.name;
    EXPECT_EQ(g_alive, 0) << c.name << ": every closed notification is released";
  }
  qk::SetInterruptMedia(false);
}

TEST(ScreenQueue, KeepsOnlyTheNewestOfAKindAndReleasesWhatItHolds) {
  Shown shown;
  auto* queue = new qk::cPriorityQueue(&shown);
  auto push = [&](LONG kind, int64_t time, const wchar_t* text) {
    auto* holder = new cEventNotificationHolder{new Counted(kind, text), 1};
    queue->Push(holder, qk::PriorityOf(kind), time);
    orn::ReleaseNotificationHolder(holder);
  };
  // Times 100 to 104, one kind: each push replaces the one before, so a single notification stays
  // alive.
  for (int i = 0; i < 5; ++i) push(3, 100 + i, L"progress");
  EXPECT_EQ(queue->Stack(3).size(), 1u) << "older progress updates are let go";
  EXPECT_EQ(g_alive, 1);
  push(1, 90, L"mail");
  ASSERT_TRUE(queue->ShowTop());
  EXPECT_EQ(queue->CurrentKind(), 3);
  EXPECT_EQ(shown.texts, std::vector<std::wstring>{L"progress"});
  // A notification outside 0-19, or none, is refused.
  auto* odd = new cEventNotificationHolder{new Counted(20, L"odd"), 1};
  // Refused for its kind, although the priority passed is valid. The queue takes no reference, so
  // the release below is the last one.
  EXPECT_FALSE(queue->Push(odd, 0, 1));
  orn::ReleaseNotificationHolder(odd);
  EXPECT_FALSE(queue->Push(nullptr, 0, 1));
  // Kind 0 and kind 25, the latter beyond what Push accepts, both fall to priority 2.
  EXPECT_EQ(qk::PriorityOf(0), 2);
  EXPECT_EQ(qk::PriorityOf(25), 2);
  // ShowTop closed nothing, so the media and the mail are both still queued here and the
  // destructor has two notifications to release.
  delete queue;
  EXPECT_EQ(g_alive, 0) << "the queue's end releases what only it held";
}

}  // namespace
}  // namespace qktest
