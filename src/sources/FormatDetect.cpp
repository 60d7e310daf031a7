/*
 * Chooses a format code in three steps: first by extension for formats without a checked
 * signature, then by the file's first bytes, then by archive extensions as a fallback.
 * LowerExtension supplies the lower-cased extension used by the first and last steps.
 */
#include "sources/FormatDetect.h"

#include <cstring>

#include "base/Path.h"

namespace brivell {

std::string LowerExtension(const std::string& FileName) {
  const std::string_view name = ExtractFileName(FileName);
  const size_t dot = name.rfind('.');
  // "README" has no dot and gives "".
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext;
}

uint8_t DetectFormat(const std::string& FileName, TStream* Stream) {
  const std::string ext = LowerExtension(FileName);
  if (ext == ".tar" || ext == ".cbt") return fcTar;
  if (ext == ".arj") return fcArj;
  if (ext == ".lzh") return fcLzh;
  if (ext == ".gz") return fcGz;
  if (ext == ".bz2") return fcBz2;

  // head starts zeroed and got counts the bytes actually read, so a file holding only "P" matches
  // no signature.
  uint8_t head[8] = {};
  int64_t got = 0;
  if (Stream) {
    Stream->Seek(0, TSeekOrigin::soBeginning);
    got = Stream->Read(head, sizeof head);
  } else {
    TFileStream file(FileName, TFileMode::fmOpenRead);
    got = file.Read(head, sizeof head);
  }
  auto starts = [&](const char* sig) {
    const size_t n = std::strlen(sig);
    return got >= int64_t(n) && std::memcmp(head, sig, n) == 0;
  };
  if (starts("Rar!")) return fcRar;
  if (starts("MSCF")) return fcCab;
  if (starts("%PDF")) return fcPdf;
  if (starts("PK")) return fcZip;
  if (starts("7z")) return fc7z;
  // Fallback after the signatures: a ".cbz" whose bytes do not start with "PK" is still treated as
  // zip.
  if (ext == ".cbr" || ext == ".rar") return fcRar;
  if (ext == ".cbz" || ext == ".zip") return fcZip;
  return fcNone;
}

}  // namespace brivell
