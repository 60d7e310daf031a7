// Two processes sharing one settings database: the system-wide lock makes them take turns,
// and a process that dies holding it does not block the other.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TempFolder.h"
#include "config/Config.h"

namespace brivell {
namespace {

using Clock = std::chrono::steady_clock;

// Forks a child that opens its own store, takes its lock, tells the parent through Ready,
// holds the lock for HoldMs while writing "scrollsize", then unlocks (or dies holding it).
pid_t LockInChild(const std::string& Folder, int HoldMs, int Ready, bool DieLocked) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  try {
    TConfig config({Folder, false});
    config.Lock();
    char c = 1;
    if (write(Ready, &c, 1) != 1) _exit(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(HoldMs));
    config.setOption(opt::scrollsize, 777);
    if (DieLocked) _exit(0);
    config.Unlock();
  } catch (...) {
    _exit(2);
  }
  _exit(0);
}

class ConfigProcessTest : public ::testing::TestWithParam<bool> {
 protected:
  test::TTempFolder Dir;
};

TEST_P(ConfigProcessTest, SecondProcessWaitsForTheLockHolder) {
  bool dieLocked = GetParam();
  std::string folder = Dir / "db";
  TConfig config({folder, false});
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = LockInChild(folder, 400, fds[1], dieLocked);
  ASSERT_GT(pid, 0);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  Clock::time_point start = Clock::now();
  // Blocks until the child lets go (or dies), then sees what it wrote.
  EXPECT_EQ(config.getOption(opt::scrollsize), 777);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(fds[0]);
  close(fds[1]);
}

INSTANTIATE_TEST_SUITE_P(Lock, ConfigProcessTest, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "HolderDies" : "HolderUnlocks"; });

}  // namespace
}  // namespace brivell
