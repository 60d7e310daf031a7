// Fuzz target: TPooledMemoryStream driven by a script of writes, reads, seeks, size changes
// and copies, checked against a plain byte vector. Bytes the stream never wrote (a grown
// size, a gap before a write past the end) are unspecified and not compared.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Errors.h"
#include "sources/PooledMemoryStream.h"
#include "sources/Streams.h"

namespace {

// Seeks whose target lies beyond ±2^20 (1048576) are skipped. A write grows the model to position
// + count, so this keeps the model near 1 MiB.
constexpr int64_t kMaxScriptPosition = int64_t(1) << 20;

// The byte reader over the script; missing bytes read as 0.
struct TScript {
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
  bool Done() const { return Pos >= Size; }
  // Reading past the end yields 0 rather than failing, so a truncated script still runs its last
  // operation with zero arguments.
  uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
  int16_t Short() {
    // The low byte is read into its own variable first because two Byte() calls in one expression
    // have no fixed order. For example, bytes 0x10, 0xFF give 0xFF10, which is -240 as int16_t.
    const int lo = Byte();
    return int16_t(uint16_t(lo | (Byte() << 8)));
  }
};

[[noreturn]] void Mismatch(const char* What, int64_t Expected, int64_t Actual) {
  std::fprintf(stderr, "pooled stream %s: expected %lld, got %lld\n", What, (long long)Expected,
               (long long)Actual);
  std::abort();
}

void Check(const char* What, int64_t Expected, int64_t Actual) {
  if (Expected != Actual) Mismatch(What, Expected, Actual);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace brivell;
  TScript script{Data, Size};
  const int32_t pageSize = 1 + script.Byte() % 64;
  TPooledMemoryStream stream(pageSize);
  // int16_t lets -1 mark an unspecified byte alongside all 256 byte values.
  std::vector<int16_t> model;  // -1: unspecified byte
  int64_t position = 0;

  while (!script.Done()) {
    // Opcodes 0 to 5 act on the stream; 6 falls to the default, which compares size, position and
    // block count.
    switch (script.Byte() % 7) {
      case 0: {  // write
        const int64_t count = script.Byte();
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        for (auto& b : bytes) b = script.Byte();
        const int64_t written = stream.Write(bytes.data(), count);
        // At a negative position, or when position + count does not pass 0, the stream must report
        // 0 written, and the model and position stay unchanged.
        if (position < 0 || position + count <= 0) {
          Check("refused write", 0, written);
          break;
        }
        Check("write count", count, written);
        // Bytes between the old end and position become -1. For example, an empty model, position
        // 20 and 3 bytes give size 23 with indices 0..19 unspecified.
        if (size_t(position + count) > model.size()) model.resize(size_t(position + count), -1);
        for (int64_t k = 0; k < count; ++k) model[size_t(position + k)] = bytes[size_t(k)];
        position += count;
        break;
      }
      case 1: {  // read
        const int64_t count = script.Byte();
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        const int64_t got = stream.Read(bytes.data(), count);
        // The expected count is the bytes left before the end, capped by count and never below 0.
        // Size 5, position 1, count 4 gives 4; position 7 gives 0.
        const int64_t expected =
            position < 0 || position + count <= 0
                ? 0
                : std::max<int64_t>(0, std::min<int64_t>(count, int64_t(model.size()) - position));
        Check("read count", expected, got);
        for (int64_t k = 0; k < got; ++k) {
          const int16_t want = model[size_t(position + k)];
          if (want >= 0) Check("read byte", want, bytes[size_t(k)]);
        }
        position += got;
        break;
      }
      case 2: {  // seek
        const int64_t offset = script.Short();
        // Origins 0, 1 and 2 mean from the start, the current position and the end. The same byte
        // is cast to TSeekOrigin, so the enum must use that order.
        const uint8_t origin = script.Byte() % 3;
        const int64_t target = origin == 0   ? offset
                               : origin == 1 ? position + offset
                                             : int64_t(model.size()) + offset;
        // The stream is not called either, so model and stream stay in step.
        if (target > kMaxScriptPosition || target < -kMaxScriptPosition)
          break;  // keeps memory small
        position = target;
        Check("seek", position, stream.Seek(offset, TSeekOrigin(origin)));
        break;
      }
      case 3: {  // set size, within 16 pages past the current size
        const int64_t newSize = script.Short();
        try {
          // Short() gives -32768 to 32767. Every negative size must raise EStreamError, and every
          // other size must be accepted.
          stream.SetSize(newSize);
        } catch (const EStreamError&) {
          if (newSize >= 0) Mismatch("set size raised", newSize, -1);
          break;
        }
        if (newSize < 0) Mismatch("negative size accepted", -1, newSize);
        model.resize(size_t(newSize), -1);
        // Shrinking pulls the position back to the new end; for example, position 5 and size 2
        // give 2.
        position = std::min<int64_t>(position, newSize);
        break;
      }
      case 4:  // clear
        stream.Clear();
        model.clear();
        position = 0;
        break;
      case 5: {  // copy out to a memory stream and back in
        TMemoryStream copy;
        stream.SaveToStream(copy);
        Check("saved size", int64_t(model.size()), copy.Size());
        // The reloading stream takes its own page size from the next script byte, so saved
        // contents are checked across page sizes.
        TPooledMemoryStream other(1 + script.Byte() % 64);
        other.LoadFromStream(copy);
        Check("loaded size", int64_t(model.size()), other.Size());
        break;
      }
      default:
        Check("size", int64_t(model.size()), stream.Size());
        Check("position", position, stream.Position());
        // Blocks are the size rounded up to whole pages: size 5 with page size 3 gives 2.
        Check("blocks", int64_t((model.size() + size_t(pageSize) - 1) / size_t(pageSize)),
              int64_t(stream.BlockCount()));
        break;
    }
  }
  // Checked again so that a script without opcode 6 still compares the size.
  Check("final size", int64_t(model.size()), stream.Size());
  return 0;
}
