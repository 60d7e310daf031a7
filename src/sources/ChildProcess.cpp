/*
 * Runs a helper program whose standard input is fed from one pipe and whose standard output and
 * error are both read from another, with a time limit on each exchange. Start spawns the child.
 * Write and Read move bytes with poll-based waits, so no single wait runs past its timeout. Stop
 * closes both pipes, gives the child a grace period to exit, then kills and reaps it. The
 * destructor calls Stop with 500 ms and Start first calls Stop(0), so one object runs at most one
 * child at a time.
 */
#include "sources/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

// posix_spawn passes the reader's own environment to the child.
extern char** environ;

namespace brivell {

namespace {

// Setting Fd to -1 makes a later call a no-op, so Stop can safely run more than once.
void CloseFd(int& Fd) {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

// Blocks SIGPIPE on this thread for its lifetime; a SIGPIPE raised meanwhile by our own
// write is taken back before the old mask returns, so it is never delivered.
class TNoSigPipe {
 public:
  // Records whether SIGPIPE was already pending before blocking it, so the destructor takes back
  // only a signal raised by this write and never one that was pending beforehand.
  TNoSigPipe() {
    sigemptyset(&FPipe);
    sigaddset(&FPipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    FWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
  }
  ~TNoSigPipe() {
    if (FRaised && !FWasPending) {
      const timespec zero{0, 0};
      // With a zero timeout, sigtimedwait takes the pending SIGPIPE without waiting; an EINTR
      // makes it try again.
      while (sigtimedwait(&FPipe, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }
  TNoSigPipe(const TNoSigPipe&) = delete;
  TNoSigPipe& operator=(const TNoSigPipe&) = delete;
  void Raised() { FRaised = true; }

 private:
  sigset_t FPipe, FOld;
  bool FWasPending = false, FRaised = false;
};

// Poll with EINTR handled against the remaining time.
int PollFor(int Fd, short Events, int TimeoutMs) {
  // A negative TimeoutMs leaves no time, so the poll is a single check. Returns 0 on timeout, a
  // negative value on error, and otherwise the revents bits.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  for (;;) {
    pollfd p{Fd, Events, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    const int r = poll(&p, 1, int(std::max<int64_t>(0, left.count())));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return r;
    return p.revents;
  }
}

}  // namespace

TChildProcess::~TChildProcess() {
  Stop(500);
}

void TChildProcess::Start(const std::string& Program) {
  Stop(0);
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw EChildProcess("StdoutRd CreatePipe");
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw EChildProcess("Stdin CreatePipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 onto 0, 1 and 2 clears close-on-exec on the copies only; everything else of the
  // reader (databases, libraries' files, other children's pipes) stays behind.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  // Closes every descriptor from 3 upward in the child, beyond what close-on-exec already covers.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  char* argv[] = {const_cast<char*>(Program.c_str()), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its copies of the child's ends. This lets the parent see end of output when
  // the child exits, and lets the child see end of input once Stop closes the write end.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    throw EChildProcess("CreateProcess");
  }
  FPid = pid;
  g_hChildStd_IN_Wr = in[1];
  g_hChildStd_OUT_Rd = out[0];
  // A larger output pipe moves a rendered page in fewer rounds (the system may refuse).
  fcntl(g_hChildStd_OUT_Rd, F_SETPIPE_SZ, 1 << 20);
  // Writes wait in poll(), never inside write().
  fcntl(g_hChildStd_IN_Wr, F_SETFL, fcntl(g_hChildStd_IN_Wr, F_GETFL) | O_NONBLOCK);
}

bool TChildProcess::Write(const void* Buffer, size_t Count, int TimeoutMs) {
  if (g_hChildStd_IN_Wr < 0) return false;
  // With SIGPIPE blocked, writing to a child that has exited returns EPIPE instead of ending the
  // reader.
  TNoSigPipe guard;
  auto* p = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const ssize_t n = write(g_hChildStd_IN_Wr, p, Count);
    if (n > 0) {
      p += n;
      Count -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The pipe is non-blocking, so a full pipe gives EAGAIN. Each wait for room gets the full
    // TimeoutMs again, so a slow reader can stretch the whole call past that time.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int r = PollFor(g_hChildStd_IN_Wr, POLLOUT, TimeoutMs);
      if (r <= 0 || (r & (POLLERR | POLLNVAL))) return false;
      continue;
    }
    if (n < 0 && errno == EPIPE) guard.Raised();
    // A zero-byte write or any other error also returns false; bytes already written stay written.
    return false;
  }
  return true;
}

// Returns the bytes read so far. A count below Count means a timeout, end of output or an error,
// and only a timeout sets TimedOut.
size_t TChildProcess::Read(void* Buffer, size_t Count, int TimeoutMs, bool* TimedOut) {
  if (TimedOut) *TimedOut = false;
  if (g_hChildStd_OUT_Rd < 0) return 0;
  auto* p = static_cast<uint8_t*>(Buffer);
  size_t done = 0;
  while (done < Count) {
    const int r = PollFor(g_hChildStd_OUT_Rd, POLLIN, TimeoutMs);
    if (r == 0) {
      if (TimedOut) *TimedOut = true;
      return done;
    }
    if (r < 0) return done;
    const ssize_t n = read(g_hChildStd_OUT_Rd, p + done, Count - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return done;  // end of output (POLLHUP) or an error
    done += size_t(n);
  }
  return done;
}

void TChildProcess::Stop(int GraceMs) {
  CloseFd(g_hChildStd_IN_Wr);
  CloseFd(g_hChildStd_OUT_Rd);
  // An object that was stopped or never started has no child to wait for.
  if (FPid <= 0) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GraceMs);
  for (;;) {
    // Checks every 2 ms until the grace period ends; with GraceMs 0 there is a single check before
    // the kill. An error other than EINTR, such as a child that was already reaped, ends the wait
    // without a kill.
    const pid_t r = waitpid(FPid, nullptr, WNOHANG);
    if (r == FPid || (r < 0 && errno != EINTR)) {
      FPid = -1;
      return;
    }
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(FPid, SIGKILL);
  // The blocking wait reaps the killed child so it does not remain as a zombie.
  while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
  }
  FPid = -1;
}

}  // namespace brivell
