/*
 * Builds PDF fixtures with TPdfWriter, encodes the renderer's little-endian request messages, and
 * runs a renderer program on pipes through TRendererProcess. A test constructs a TRendererProcess,
 * which spawns the program, then alternates Write and Read, and ends with CloseInput and then
 * ReadToEnd and Wait. The destructor closes the input and kills and reaps the child only when Wait
 * has not already reaped it. Every failure is reported with ADD_FAILURE and leaves a short result,
 * so callers compare sizes rather than crash.
 */
#include "PdfFixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "base/Utf.h"

extern char** environ;

namespace brivell::testing {

tools::TPdfWriter MixedPages() {
  tools::TPdfWriter w;
  w.AddPage(288, 432);
  w.AddPage(432, 288);
  w.AddPage(288, 432, 90);
  w.AddPage(612, 792, 180);
  return w;
}

// The y coordinate counts from the bottom, so rectangles at y 48 fill the top half. The
// bottom-right quadrant is left unfilled and shows the white page.
tools::TPdfWriter Quadrants(int Rotate) {
  tools::TPdfWriter w;
  const size_t p = w.AddPage(144, 96, Rotate);
  w.FillRect(p, 0, 48, 72, 48, 0xFF0000);
  w.FillRect(p, 72, 48, 72, 48, 0x00FF00);
  w.FillRect(p, 0, 0, 72, 48, 0x0000FF);
  return w;
}

tools::TPdfWriter PlainPages(int Count) {
  tools::TPdfWriter w;
  for (int i = 0; i < Count; ++i) {
    const size_t p = w.AddPage(288, 384);
    // Draws the page's 1-based number.
    w.DrawNumber(p, 20, 20, 60, i + 1, 0x202020);
  }
  return w;
}

std::vector<uint8_t> LE32(std::initializer_list<int32_t> Values) {
  std::vector<uint8_t> out;
  for (const int32_t v : Values)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  return out;
}

std::vector<uint8_t> OpenMessage(const std::string& Path) {
  // UTF-8 to UTF-16LE by the reader's rules.
  std::vector<uint8_t> units;
  for (const char16_t u : Utf8ToUtf16(Path)) {
    units.push_back(uint8_t(u));
    units.push_back(uint8_t(u >> 8));
  }
  // The prefix counts bytes, two per UTF-16 unit, so "ab" is sent as 4, then 61 00 62 00. An empty
  // path is only four zero bytes.
  std::vector<uint8_t> out = LE32({int32_t(units.size())});
  out.insert(out.end(), units.begin(), units.end());
  return out;
}

std::vector<uint8_t> RenderMessage(int32_t Page, int32_t Width, int32_t Height) {
  // Three fields of 4 bytes each make 12 bytes, in the order page, width, height.
  return LE32({Page, Width, Height});
}

TRendererProcess::TRendererProcess(const std::string& Program) {
  int in[2], out[2];
  // All four ends are close-on-exec. The dup2 copies onto 0, 1 and 2 do not carry that flag, so
  // the child keeps only its standard streams.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // Standard error shares the output pipe, so any diagnostic text would land in the reply stream,
  // where the byte-exact checks catch it.
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  char* argv[] = {const_cast<char*>(Program.c_str()), nullptr};
  if (posix_spawn(&Pid, Program.c_str(), &actions, nullptr, argv, environ) != 0) {
    ADD_FAILURE() << "posix_spawn " << Program;
    Pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends. This lets a read see end of output once the child exits,
  // and lets the child see end of input once CloseInput closes the last write end.
  close(in[0]);
  close(out[1]);
  FIn = in[1];
  FOut = out[0];
}

TRendererProcess::~TRendererProcess() {
  // Input is closed first so that a child still running can see end of input before it is killed.
  CloseInput();
  if (FOut >= 0) close(FOut);
  if (Pid > 0 && !FWaited) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
}

void TRendererProcess::Write(const std::vector<uint8_t>& Bytes) {
  size_t done = 0;
  while (done < Bytes.size()) {
    const ssize_t n = write(FIn, Bytes.data() + done, Bytes.size() - done);
    // A write interrupted by a signal is retried; partial writes continue from the offset already
    // written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "write to the renderer failed";
      return;
    }
    done += size_t(n);
  }
}

std::vector<uint8_t> TRendererProcess::Read(size_t Count) {
  std::vector<uint8_t> out(Count);
  size_t done = 0;
  while (done < Count) {
    pollfd p{FOut, POLLIN, 0};
    // The 20 s limit applies to each wait for data, not to the whole read. A timeout or end of
    // output returns the bytes received so far.
    const int r = poll(&p, 1, 20000);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ADD_FAILURE() << "renderer silent after " << done << " of " << Count << " bytes";
      out.resize(done);
      return out;
    }
    const ssize_t n = read(FOut, out.data() + done, Count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "renderer output ended after " << done << " of " << Count << " bytes";
      out.resize(done);
      return out;
    }
    done += size_t(n);
  }
  return out;
}

std::vector<uint8_t> TRendererProcess::ReadToEnd() {
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  for (;;) {
    pollfd p{FOut, POLLIN, 0};
    const int r = poll(&p, 1, 20000);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ADD_FAILURE() << "renderer output did not end";
      return out;
    }
    const ssize_t n = read(FOut, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of output, or a read error, ends the loop with whatever was gathered.
    if (n <= 0) return out;
    out.insert(out.end(), buf, buf + n);
  }
}

void TRendererProcess::CloseInput() {
  if (FIn >= 0) close(FIn);
  FIn = -1;
}

int TRendererProcess::Wait() {
  // Gives -1 when there is no process or it was already reaped.
  int status = -1;
  if (Pid > 0 && !FWaited) {
    waitpid(Pid, &status, 0);
    FWaited = true;
  }
  return status;
}

}  // namespace brivell::testing
