// Two processes sharing one settings database: the system-wide lock makes them take turns,
// and a process that dies holding it does not block the other.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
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
                         [](const auto& Info) {
                           return Info.param ? "HolderDies" : "HolderUnlocks";
                         });

// Something other than a plain file under the lock's name (a pipe another user planted in a
// shared temp folder) gives a clear error at start instead of a start that never ends. The
// store is made in a child so a hang fails the test.
TEST(SystemLock, PipeInPlaceOfTheLockFileFailsAtOnce) {
  test::TTempFolder dir;
  std::string lockPath = TSystemLock::Folder() + "/" + kConfigLockName;
  ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0);
  pid_t pid = fork();
  if (pid == 0) {
    try {
      TConfig config({dir / "db", false});
    } catch (const EBrivellError& e) {
      _exit(std::string(e.what()).rfind("Cannot open lock file " + lockPath, 0) == 0 ? 0 : 1);
    }
    _exit(2);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 500 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the store waited on the pipe";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace brivell
