// The ComicInfo.xml reader: a forward scan over the bytes that checks nesting and decodes
// only the predefined entities, so no file can make it expand, recurse or fetch anything.

#include "sources/ComicInfo.h"

#include <vector>

#include "base/Utf.h"

namespace brivell {

namespace {

// Nesting limit, checked before each non-empty element is pushed; an empty element such as <a/> is
// pushed and popped at once and never reaches this check.
constexpr size_t kMaxDepth = 64;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A name runs up to the next space, tag delimiter, quote or NUL; no other XML name rule is
// checked, so "<1a>" passes.
bool IsNameChar(char c) {
  return !IsSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\'' &&
         c != '\0';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// FText is a view over the caller's bytes, so they must outlive the scan. FPos only moves forward,
// and each branch of Run leaves it just past what it consumed.
class TXmlScan {
 public:
  explicit TXmlScan(std::string_view Text) : FText(Text) {}

  // Walks the whole document; false when it is not well-formed.
  bool Run(TComicInfo& Info) {
    // Those three leading bytes are skipped when present, so the first markup check sees '<'.
    if (Starts("\xEF\xBB\xBF")) FPos += 3;
    std::vector<std::string_view> stack;
    bool rootSeen = false;
    std::string text;  // character data of the current <ComicInfo><Manga> element
    while (FPos < FText.size()) {
      if (FText[FPos] != '<') {
        // Character data runs to the next '<' or to the end: "  x<b>" at FPos gives the chunk "
        // x" and leaves FPos on '<'.
        const size_t end = FText.find('<', FPos);
        const std::string_view chunk =
            FText.substr(FPos, end == std::string_view::npos ? FText.npos : end - FPos);
        FPos += chunk.size();
        if (stack.empty()) {
          if (!Trim(chunk).empty()) return false;  // text outside the root element
        } else if (InManga(stack) && !AppendText(chunk, text)) {
          return false;
        }
        continue;
      }
      // Processing instructions (the <?xml ...?> line too) and comments are skipped wherever they
      // appear, even before the root; one without its terminator rejects the file.
      if (Starts("<?")) {
        if (!SkipPast("?>")) return false;
      } else if (Starts("<!--")) {
        if (!SkipPast("-->")) return false;
      } else if (Starts("<![CDATA[")) {
        // CDATA outside the root is rejected like other text. The 9 skips the opener and FPos - 3
        // drops the "]]>", so "<![CDATA[a&b]]>" appends "a&b" with no entity decoding.
        if (stack.empty()) return false;
        const size_t begin = FPos + 9;
        if (!SkipPast("]]>")) return false;
        if (InManga(stack)) text.append(FText.substr(begin, FPos - 3 - begin));
      } else if (Starts("<!DOCTYPE")) {
        // Declarations could define entities; only a bare document type name is accepted.
        const size_t end = FText.find('>', FPos);
        // The search stops at the first '>', so any '[' before it rejects the file, and so does a
        // DOCTYPE after the root.
        if (rootSeen || end == FText.npos || FText.substr(FPos, end - FPos).find('[') != FText.npos)
          return false;
        FPos = end + 1;
      } else if (Starts("</")) {
        FPos += 2;
        const std::string_view name = Name();
        SkipSpaces();
        // The closing name must match the innermost open name exactly, case included; spaces are
        // allowed only after it.
        if (!Eat('>') || stack.empty() || stack.back() != name) return false;
        // Closing Manga stores its trimmed text and replaces any earlier value, so with two Manga
        // elements the last one wins.
        if (InManga(stack)) Info.Manga = std::string(Trim(text));
        stack.pop_back();
      } else {
        ++FPos;
        const std::string_view name = Name();
        // An empty name such as "< a>" is rejected, and so is a second top-level element after the
        // root has closed.
        if (name.empty() || (stack.empty() && rootSeen)) return false;
        if (!Attributes()) return false;
        // In "<Manga/>" the slash must be followed directly by '>'.
        const bool empty = Eat('/');
        if (!Eat('>')) return false;
        if (stack.empty()) {
          if (name != "ComicInfo") return false;
          rootSeen = true;
        }
        if (empty) {
          stack.push_back(name);
          // <Manga/> sets Manga to an empty string, which is not the same as leaving it absent
          // (nullopt).
          if (InManga(stack)) Info.Manga = std::string();
          stack.pop_back();
          continue;
        }
        if (stack.size() == kMaxDepth) return false;
        stack.push_back(name);
        // Clearing here keeps text from an earlier Manga element out of this one.
        if (InManga(stack)) text.clear();
      }
    }
    // A file with no root, or one that ends with elements still open, is rejected.
    return rootSeen && stack.empty();
  }

 private:
  static bool InManga(const std::vector<std::string_view>& Stack) {
    // Stack[0] is always ComicInfo because of the root-name check, so this is a Manga child of the
    // root.
    return Stack.size() == 2 && Stack[1] == "Manga";
  }

  bool Starts(std::string_view s) const { return FText.substr(FPos, s.size()) == s; }
  bool Eat(char c) {
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }
  void SkipSpaces() {
    while (FPos < FText.size() && IsSpace(FText[FPos])) ++FPos;
  }
  bool SkipPast(std::string_view End) {
    const size_t at = FText.find(End, FPos);
    if (at == FText.npos) return false;
    FPos = at + End.size();
    return true;
  }
  std::string_view Name() {
    const size_t begin = FPos;
    while (FPos < FText.size() && IsNameChar(FText[FPos])) ++FPos;
    return FText.substr(begin, FPos - begin);
  }
  // name="value" pairs up to the tag's end; values are not needed, only checked.
  bool Attributes() {
    for (;;) {
      // before is the position after the tag name or the last value; if no space follows it, as in
      // "<a b='1'c='2'>", the check below rejects the tag.
      const size_t before = FPos;
      SkipSpaces();
      if (FPos >= FText.size()) return false;
      const char c = FText[FPos];
      if (c == '>' || c == '/') return true;
      if (FPos == before || Name().empty()) return false;
      SkipSpaces();
      if (!Eat('=')) return false;
      SkipSpaces();
      if (FPos >= FText.size() || (FText[FPos] != '"' && FText[FPos] != '\'')) return false;
      const char quote = FText[FPos++];
      const size_t end = FText.find(quote, FPos);
      // A value ends at the next matching quote. A '<' inside it rejects the file; entities in
      // values are not checked.
      if (end == FText.npos || FText.substr(FPos, end - FPos).find('<') != FText.npos) return false;
      FPos = end + 1;
    }
  }
  // Character data with the predefined entities and character references decoded.
  static bool AppendText(std::string_view Chunk, std::string& Out) {
    for (size_t i = 0; i < Chunk.size(); ++i) {
      if (Chunk[i] != '&') {
        Out += Chunk[i];
        continue;
      }
      // The reference must close with ';' within 12 characters of its '&'. For "&amp;", ref is
      // "amp" and i jumps to the ';', which the loop's ++i then passes.
      const size_t semi = Chunk.find(';', i);
      if (semi == Chunk.npos || semi - i > 12) return false;
      const std::string_view ref = Chunk.substr(i + 1, semi - i - 1);
      i = semi;
      if (ref == "lt")
        Out += '<';
      else if (ref == "gt")
        Out += '>';
      else if (ref == "amp")
        Out += '&';
      else if (ref == "quot")
        Out += '"';
      else if (ref == "apos")
        Out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        // Only a lower-case 'x' selects hex; in "&#X41;" the 'X' is not a decimal digit, so it
        // fails.
        const bool hex = ref[1] == 'x';
        uint32_t v = 0;
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        for (char d : digits) {
          int n = d >= '0' && d <= '9'          ? d - '0'
                  : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                  : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                : -1;
          if (n < 0) return false;
          v = v * (hex ? 16 : 10) + uint32_t(n);
          // Checked after every digit, so v never exceeds the limit times 16 plus 15 and cannot
          // wrap; "&#x110000;" fails on its last digit, being above the Unicode code point range.
          if (v > 0x10FFFF) return false;
        }
        // "&#0;" is rejected.
        if (v == 0) return false;
        AppendUtf8(Out, char32_t(v));
      } else {
        return false;  // any other entity would need a declaration: none is read
      }
    }
    return true;
  }

  std::string_view FText;
  size_t FPos = 0;
};

}  // namespace

// Only the part after the last '/' or '\\' is compared, with ASCII A-Z folded to lower case.
// "Comics/COMICINFO.XML" matches; "ComicInfo.xml.bak" does not.
bool IsComicInfoName(std::string_view Path) {
  const size_t sep = Path.find_last_of("/\\");
  const std::string_view name = sep == Path.npos ? Path : Path.substr(sep + 1);
  constexpr std::string_view kName = "comicinfo.xml";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
    if (c != kName[i]) return false;
  }
  return true;
}

TComicInfo ParseComicInfo(std::span<const uint8_t> Xml) {
  TComicInfo info;
  // An oversized file is not scanned at all and comes back with Valid false.
  if (Xml.size() > kMaxComicInfoBytes) return info;
  TXmlScan scan({reinterpret_cast<const char*>(Xml.data()), Xml.size()});
  // On any malformation, whatever Run had already stored in Manga is thrown away.
  if (!scan.Run(info)) return {};
  info.Valid = true;
  return info;
}

bool ReadsRightToLeft(const TComicInfo& Info) {
  // Exact, case-sensitive comparison of the trimmed text; "Yes", an empty Manga or no Manga all
  // give false.
  return Info.Valid && Info.Manga && *Info.Manga == "YesAndRightToLeft";
}

}  // namespace brivell
