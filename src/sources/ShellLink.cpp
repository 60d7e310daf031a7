/*
 * Finds the path a Windows shortcut (.lnk) points to. ResolveShortcut passes other paths through,
 * loads the file, rejects one larger than 1 MiB and hands the bytes to ParseShellLink. That
 * function checks the header, steps over the target ID list and takes the local base path and
 * suffix from the LinkInfo block, trying the UTF-16 offsets before the 8-bit ones. Only when that
 * yields nothing does it use the relative-path string, joined to the link's folder. TReader bounds
 * every read, and any malformed field raises EBrivellError through Damaged, so the caller gets
 * either a non-empty path or an exception.
 */
#include "sources/ShellLink.h"

#include <cstring>

#include "base/Errors.h"
#include "base/Path.h"
#include "base/Utf.h"
#include "sources/FormatDetect.h"
#include "sources/Streams.h"

namespace brivell {

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasLinkTargetIdList = 0x01;
constexpr uint32_t kHasLinkInfo = 0x02;
constexpr uint32_t kHasName = 0x04;
constexpr uint32_t kHasRelativePath = 0x08;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr size_t kMaxPath = 260;

[[noreturn]] void Damaged() {
  throw EBrivellError("Invalid shortcut file");
}

// Bounds-checked little-endian reads over the link bytes.
class TReader {
 public:
  explicit TReader(std::span<const uint8_t> Data) : FData(Data) {}
  uint32_t U16(size_t At) const {
    Need(At, 2);
    return uint32_t(FData[At]) | uint32_t(FData[At + 1]) << 8;
  }
  uint32_t U32(size_t At) const {
    Need(At, 4);
    return U16(At) | U16(At + 2) << 16;
  }
  void Need(size_t At, size_t Count) const {
    // Written as a subtraction so that At + Count cannot wrap around for a large field value.
    if (At > FData.size() || Count > FData.size() - At) Damaged();
  }
  // A zero-terminated 8-bit string starting at At and ending before Limit.
  std::string Ansi(size_t At, size_t Limit) const {
    std::string s;
    for (size_t i = At;; ++i) {
      // A string that reaches Limit or the end of the data without a terminator counts as damaged.
      if (i >= Limit || i >= FData.size()) Damaged();
      if (FData[i] == 0) return s;
      s.push_back(char(FData[i]));
    }
  }
  // A zero-terminated UTF-16 string starting at At and ending before Limit, as UTF-8.
  std::string Wide(size_t At, size_t Limit) const {
    std::u16string s;
    for (size_t i = At;; i += 2) {
      // Both bytes of each UTF-16 unit must lie before Limit.
      if (i + 1 >= Limit) Damaged();
      const auto u = char16_t(U16(i));
      if (u == 0) return ToUtf8(s);
      s.push_back(u);
    }
  }
  // Count UTF-16 units at At, as UTF-8.
  std::string WideCounted(size_t At, size_t Count) const {
    Need(At, Count * 2);
    std::u16string s;
    for (size_t k = 0; k < Count; ++k) s.push_back(char16_t(U16(At + 2 * k)));
    return ToUtf8(s);
  }
  std::string AnsiCounted(size_t At, size_t Count) const {
    Need(At, Count);
    return std::string(reinterpret_cast<const char*>(FData.data() + At), Count);
  }
  size_t Size() const { return FData.size(); }

  static std::string ToUtf8(const std::u16string& s) { return Utf16ToUtf8(s); }

 private:
  std::span<const uint8_t> FData;
};

std::string TrimTarget(std::string s) {
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.pop_back();
  return s;
}

}  // namespace

std::string ParseShellLink(std::span<const uint8_t> Data, const std::string& LinkFolder) {
  const TReader r(Data);
  if (r.U32(0) != kHeaderSize) Damaged();
  r.Need(4, 16);
  if (std::memcmp(Data.data() + 4, kLinkClsid, 16) != 0) Damaged();
  // The flags at 0x14 are only read once the whole fixed-size header is known to be present.
  r.Need(0, kHeaderSize);
  const uint32_t flags = r.U32(0x14);
  size_t at = kHeaderSize;
  // The ID list is a 16-bit size followed by that many bytes: a size of 0x14 moves at from 0x4C to
  // 0x62.
  if (flags & kHasLinkTargetIdList) at += 2 + r.U16(at);

  std::string target;
  if (flags & kHasLinkInfo) {
    const size_t info = at;
    const uint32_t infoSize = r.U32(info);
    // The whole LinkInfo block must lie inside the data, so end never points past it.
    r.Need(info, infoSize);
    const size_t end = info + infoSize;
    const uint32_t headerSize = r.U32(info + 4);
    const uint32_t infoFlags = r.U32(info + 8);
    // headerSize must cover at least the 8-bit offsets; the UTF-16 offsets at +28 and +32 exist
    // only when it is 0x24 or more. All offsets count from the start of the block.
    if (headerSize < 0x1C || headerSize > infoSize) Damaged();
    if (infoFlags & kVolumeIdAndLocalBasePath) {
      const uint32_t baseOffset = r.U32(info + 16);
      const uint32_t suffixOffset = r.U32(info + 24);
      if (headerSize >= 0x24) {
        const uint32_t baseWide = r.U32(info + 28);
        const uint32_t suffixWide = r.U32(info + 32);
        if (baseWide) target = r.Wide(info + baseWide, end);
        if (baseWide && suffixWide) target += r.Wide(info + suffixWide, end);
      }
      // Falls back to the 8-bit strings when the UTF-16 offsets were absent or gave an empty path.
      if (target.empty()) {
        target = r.Ansi(info + baseOffset, end);
        if (suffixOffset) target += r.Ansi(info + suffixOffset, end);
      }
    }
    // The string data, including the relative path, starts right after the LinkInfo block.
    at = end;
  }
  if (target.empty() && (flags & kHasRelativePath)) {
    const bool unicode = flags & kIsUnicode;
    auto skipString = [&] {
      const uint32_t count = r.U16(at);
      // The 16-bit count is in characters, so a Unicode string takes twice that many bytes.
      at += 2 + size_t(count) * (unicode ? 2 : 1);
    };
    if (flags & kHasName) skipString();
    const uint32_t count = r.U16(at);
    std::string relative = unicode ? r.WideCounted(at + 2, count) : r.AnsiCounted(at + 2, count);
    for (char& c : relative)
      if (c == '\\') c = '/';
    // After backslashes become slashes, a path starting with '/' is used as it is; any other path
    // is appended to LinkFolder.
    if (!relative.empty()) target = relative[0] == '/' ? relative : LinkFolder + relative;
  }
  target = TrimTarget(std::move(target));
  if (target.empty()) Damaged();
  // Allows up to 4 UTF-8 bytes for each of kMaxPath characters, that is 1040 bytes.
  if (target.size() > kMaxPath * 4) Damaged();
  return target;
}

std::string ResolveShortcut(const std::string& Path) {
  if (LowerExtension(Path) != ".lnk") return Path;
  TMemoryStream data;
  data.LoadFromFile(Path);
  if (data.Size() > (1 << 20)) throw EBrivellError("Invalid shortcut file");
  return ParseShellLink(data.Bytes(), ExtractFilePath(Path));
}

}  // namespace brivell
