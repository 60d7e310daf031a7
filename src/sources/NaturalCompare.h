#pragma once
// Natural name order ("page2" before "page10") and the sorted name list built on it.
//
// Names are UTF-8 and compared as the UTF-16 code units they stand for; a byte that is not
// part of valid UTF-8 counts as the unit 0xDC00 + byte, so every name has a fixed place.
// Pure functions: any thread may call them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brivell {

// Negative, 0 or positive. Without WithExt the extensions (from the last "." after the
// last "/", "\" or ":") are ignored. Alphabetic compares plain code units, case-sensitive;
// otherwise digit runs compare as numbers and other units through the weight table.
int NaturalCompare(std::string_view s1, std::string_view s2, bool WithExt, bool Alphabetic);

// A list of names whose sort and binary search use NaturalCompare with the two flags fixed
// at creation.
class TLogicalStringList {
 public:
  TLogicalStringList(bool WithExt, bool Alphabetic) : FWithExt(WithExt), FAlphabetic(Alphabetic) {}

  void Add(std::string s) { FItems.push_back(std::move(s)); }
  void Delete(size_t Index) { FItems.erase(FItems.begin() + std::ptrdiff_t(Index)); }
  void DeleteRange(size_t First, size_t Count);
  void Clear() { FItems.clear(); }
  size_t Count() const { return FItems.size(); }
  const std::string& operator[](size_t i) const { return FItems[i]; }
  const std::vector<std::string>& Items() const { return FItems; }

  int Compare(std::string_view a, std::string_view b) const {
    return NaturalCompare(a, b, FWithExt, FAlphabetic);
  }
  void Sort();
  // Binary search in the sorted list. Found: true and the index of an equal name; not
  // found: false and the index where s would be inserted.
  bool Find(std::string_view s, size_t& Index) const;

  bool WithExt() const { return FWithExt; }
  bool Alphabetic() const { return FAlphabetic; }

 private:
  bool FWithExt;
  bool FAlphabetic;
  std::vector<std::string> FItems;
};

}  // namespace brivell
