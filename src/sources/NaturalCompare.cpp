#include "sources/NaturalCompare.h"

#include <algorithm>
#include <cstdint>

#include "base/Utf.h"

namespace brivell {

namespace {

// Weights of the UTF-16 units 0..255: case folded, accented letters just above their base
// letter, punctuation below letters. Digits never reach the table.
constexpr uint8_t kWeight[256] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   40,  41,  42,  43,  44,  9,   10,   // 0_
    11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,   // 1_
    38,  45,  46,  47,  48,  49,  50,  33,  51,  52,  53,  88,  54,  34,  55,  56,   // 2_
    115, 119, 121, 123, 125, 126, 127, 128, 129, 130, 57,  58,  89,  90,  91,  59,   // 3_
    60,  132, 149, 150, 154, 159, 169, 172, 173, 176, 186, 188, 190, 192, 194, 198,  // 4_
    214, 216, 218, 220, 226, 230, 240, 242, 244, 247, 253, 61,  62,  63,  64,  66,   // 5_
    67,  132, 149, 150, 154, 159, 169, 172, 173, 176, 186, 188, 190, 192, 194, 198,  // 6_
    214, 216, 218, 220, 226, 230, 240, 242, 244, 247, 253, 68,  69,  70,  71,  27,   // 7_
    114, 28,  82,  170, 85,  112, 109, 110, 65,  113, 223, 86,  213, 29,  254, 30,   // 8_
    31,  80,  81,  83,  84,  111, 36,  37,  79,  229, 223, 87,  213, 32,  254, 250,  // 9_
    39,  72,  97,  98,  99,  100, 73,  101, 74,  102, 133, 93,  103, 35,  104, 75,   // A_
    105, 92,  122, 124, 76,  106, 107, 108, 77,  120, 199, 94,  116, 117, 118, 78,   // B_
    136, 134, 138, 142, 141, 144, 146, 152, 162, 161, 164, 167, 179, 177, 182, 183,  // C_
    156, 196, 202, 201, 204, 209, 206, 95,  210, 235, 232, 236, 238, 249, 228, 224,  // D_
    136, 134, 138, 142, 141, 144, 146, 152, 162, 161, 164, 167, 179, 177, 182, 183,  // E_
    156, 196, 202, 201, 204, 209, 206, 96,  210, 235, 232, 236, 238, 249, 228, 250,  // F_
};

// Walks a UTF-8 string as UTF-16 code units (a supplementary character gives its two
// surrogates; a stray byte gives 0xDC00 + byte).
class TUnitReader {
 public:
  explicit TUnitReader(std::string_view s) : FS(s) {}

  bool AtEnd() const { return !FHave && FPos >= FS.size(); }

  uint32_t Peek() {
    if (!FHave) Decode();
    return FPending;
  }
  void Next() {
    if (!FHave) Decode();
    FHave = FLow != 0;
    FPending = FLow;
    FLow = 0;
  }

 private:
  void Decode() {
    if (FPos >= FS.size()) return;
    FHave = true;
    uint32_t cp = DecodeUtf8(FS, FPos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      FPending = 0xD800u + (cp >> 10);
      FLow = 0xDC00u + (cp & 0x3FFu);
    } else {
      FPending = cp;
    }
  }

  std::string_view FS;
  size_t FPos = 0;
  bool FHave = false;  // FPending holds the unit under the cursor
  uint32_t FPending = 0;
  uint32_t FLow = 0;  // the second surrogate still to come
};

// The same walk over a string known to be 7-bit ASCII (the common case), one byte a unit.
class TAsciiReader {
 public:
  explicit TAsciiReader(std::string_view s) : FS(s) {}
  bool AtEnd() const { return FPos >= FS.size(); }
  uint32_t Peek() const { return uint8_t(FS[FPos]); }
  void Next() { ++FPos; }

 private:
  std::string_view FS;
  size_t FPos = 0;
};

bool IsAscii(std::string_view s) {
  for (const char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

// The name without its extension: from the last "." after the last "/", "\" or ":".
std::string_view StripExtension(std::string_view s) {
  const size_t sep = s.find_last_of("/\\:");
  const size_t dot = s.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return s;
  return s.substr(0, dot);
}

bool IsDigit(uint32_t u) {
  return u >= '0' && u <= '9';
}

// Reads the value of a digit run; stops adding digits once the value reaches 214,748,365,
// so the result always fits in 32 bits. The cursor stays at the first digit not used.
template <typename TReader>
int64_t ReadNumber(TReader& r) {
  int64_t value = 0;
  while (!r.AtEnd() && IsDigit(r.Peek()) && value < 214748365) {
    value = value * 10 + (r.Peek() - '0');
    r.Next();
  }
  return value;
}

template <typename TReader>
void SkipDigits(TReader& r) {
  while (!r.AtEnd() && IsDigit(r.Peek())) r.Next();
}

template <typename TReader>
int Compare(TReader a, TReader b, bool Alphabetic) {
  if (Alphabetic) {
    for (;;) {
      if (a.AtEnd()) return b.AtEnd() ? 0 : -1;
      if (b.AtEnd()) return 1;
      const uint32_t ua = a.Peek(), ub = b.Peek();
      if (ua != ub) return ua < ub ? -1 : 1;
      a.Next();
      b.Next();
    }
  }
  for (;;) {
    if (a.AtEnd()) return b.AtEnd() ? 0 : -1;
    if (b.AtEnd()) return 1;
    const uint32_t ua = a.Peek(), ub = b.Peek();
    if (IsDigit(ua)) {
      if (!IsDigit(ub)) return -1;
      const int64_t na = ReadNumber(a), nb = ReadNumber(b);
      if (na != nb) return na < nb ? -1 : 1;
      SkipDigits(a);
      SkipDigits(b);
      continue;
    }
    if (IsDigit(ub)) return 1;
    const int d = (ua > 255 || ub > 255) ? int(ua) - int(ub) : int(kWeight[ua]) - int(kWeight[ub]);
    if (d != 0) return d > 0 ? 1 : -1;
    a.Next();
    b.Next();
  }
}

}  // namespace

int NaturalCompare(std::string_view s1, std::string_view s2, bool WithExt, bool Alphabetic) {
  if (!WithExt) {
    s1 = StripExtension(s1);
    s2 = StripExtension(s2);
  }
  if (IsAscii(s1) && IsAscii(s2)) return Compare(TAsciiReader(s1), TAsciiReader(s2), Alphabetic);
  return Compare(TUnitReader(s1), TUnitReader(s2), Alphabetic);
}

void TLogicalStringList::DeleteRange(size_t First, size_t Count) {
  First = std::min(First, FItems.size());
  Count = std::min(Count, FItems.size() - First);
  FItems.erase(FItems.begin() + std::ptrdiff_t(First),
               FItems.begin() + std::ptrdiff_t(First + Count));
}

void TLogicalStringList::Sort() {
  // A merge sort stays within bounds even if a comparison were ever inconsistent.
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [this](const std::string& x, const std::string& y) { return Compare(x, y) < 0; });
}

bool TLogicalStringList::Find(std::string_view s, size_t& Index) const {
  size_t lo = 0, hi = FItems.size();
  bool found = false;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const int c = Compare(FItems[mid], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
      if (c == 0) found = true;
    }
  }
  Index = lo;
  return found;
}

}  // namespace brivell
