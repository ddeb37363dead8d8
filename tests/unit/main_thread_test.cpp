#include "platform/gtk/glib/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace quorl::gtk {
namespace {

// Work sent from a worker while the main loop stands (at shutdown, between runs) waits for the
// main thread, rather than running at once on the worker that sent it.
TEST(MainThread, WorkFromAWorkerRunsOnTheMainThreadEvenWhileItsLoopStands) {
  GThread* const mainThread = g_thread_self();
  std::atomic<GThread*> ranOn = nullptr;
  std::thread worker([&] { onMainThread([&] { ranOn = g_thread_self(); }); });
  worker.join();
  EXPECT_EQ(ranOn.load(), nullptr) << "ran on the worker";
  while (!ranOn) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ranOn.load(), mainThread);
}

TEST(MainThread, WorkFromTheMainThreadRunsAtOnceWhileItHoldsItsLoop) {
  ASSERT_TRUE(g_main_context_acquire(nullptr));
  bool ran = false;
  onMainThread([&] { ran = true; });
  EXPECT_TRUE(ran);
  g_main_context_release(nullptr);
}

}  // namespace
}  // namespace quorl::gtk
