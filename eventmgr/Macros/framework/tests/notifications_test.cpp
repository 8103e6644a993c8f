// A notification in its counted holder: whoever keeps it raises the count,
// the last one to let go deletes it.
#include <gtest/gtest.h>

#include "HostInterfaces.h"

namespace {

class Counted : public orn::cEventNotification {
 public:
  Counted(int* deleted) : cEventNotification(17, L"notepad.exe"), deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(NotificationTest, LastReferenceDeletesTheNotification) {
  int deleted = 0;
  auto* holder = new orn::cEventNotificationHolder{new Counted(&deleted), 1};
  EXPECT_EQ(holder->notification->m_kind, 17);
  EXPECT_EQ(holder->notification->m_text, L"notepad.exe");
  EXPECT_EQ(holder->notification->m_reserved, 0);

  orn::cEventNotificationHolder* kept = holder;  // a subscriber keeps it
  ++kept->count;
  orn::ReleaseNotificationHolder(holder);  // the sender lets go
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(kept->count, 1);
  orn::ReleaseNotificationHolder(kept);
  EXPECT_EQ(deleted, 1);
  orn::ReleaseNotificationHolder(kept);  // null stays null
  EXPECT_EQ(deleted, 1);
}

}  // namespace
