#pragma once
// TChildProcess: a helper program started with its standard input and output on pipes, for
// the PDF renderer. Every wait is bounded, and the process is always reaped.
//
// - Both pipe ends the reader keeps are close-on-exec from the moment they exist (pipe2), so
//   a second child never inherits the first one's pipes and each child sees the end of its
//   input when its owner closes it. The child gets no other descriptor of the reader.
// - Writes never raise SIGPIPE in the reader: the signal is blocked on the writing thread
//   and a pending one is taken back before the mask is restored.
// - Reads and writes wait with poll() and give up after a timeout.
//
// Not thread-safe: the owner serialises every call.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "brivellutils/Errors.h"

namespace brivell {

// A child that cannot be started or a pipe that cannot be made (the text names the step).
class EChildProcess : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

class TChildProcess {
 public:
  TChildProcess() = default;
  // Closes the pipes and reaps the child (see Stop).
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts Program without arguments, in the reader's environment and folder, with its
  // standard input on one pipe and its standard output and standard error on the other.
  // Raises EChildProcess: "StdoutRd CreatePipe", "Stdin CreatePipe" or "CreateProcess".
  void Start(const std::string& Program);
  bool Running() const { return FPid > 0; }
  pid_t Pid() const { return FPid; }

  // Writes every byte, waiting at most TimeoutMs for the pipe to take more. False when the
  // child is gone, its input is closed or it stopped reading.
  bool Write(const void* Buffer, size_t Count, int TimeoutMs);
  // Fills Buffer with exactly Count bytes, waiting at most TimeoutMs for each further piece.
  // Returns the bytes read: fewer than Count when the output ended, failed or stayed silent.
  // TimedOut tells the last case apart.
  size_t Read(void* Buffer, size_t Count, int TimeoutMs, bool* TimedOut = nullptr);

  // Closes the child's input so that it ends by itself, waits up to GraceMs for it, then
  // kills it; always reaps it. Safe to call twice.
  void Stop(int GraceMs);
  // Kills the child at once and reaps it (after a broken exchange).
  void Kill() { Stop(0); }

 private:
  pid_t FPid = -1;
  int g_hChildStd_IN_Wr = -1;   // the child's standard input, write end (ours)
  int g_hChildStd_OUT_Rd = -1;  // the child's standard output and error, read end (ours)
};

}  // namespace brivell
