/*
 * Builds the text of every desktop file, and the icon's pixels, from one place. The thumbnailer
 * and application entries share CheckProgramPath, KeyFileString, ExecArgument and MimeTypeList, so
 * both quote paths the same way and list the same MIME types. The icon exists once, as the
 * kIconShapes table. IconSvg writes each shape as an SVG element and PaintIcon samples the same
 * shapes into pixels, so the two pictures stay alike when the table changes. Nothing here touches
 * the file system; RegisteredFiles only pairs relative paths with contents.
 */
#include "thumbnailer/DesktopEntries.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "brivellutils/Errors.h"

namespace brivell::thumb {

namespace {

// The reader's name and descriptions in the application entry.
constexpr const char* kAppName = "Brivell";
constexpr const char* kAppGenericName = "Comic Book Reader";
constexpr const char* kAppComment = "Read comic books and image sequences";

// Escapes a text for a key-file value of type string.
std::string KeyFileString(const std::string& s) {
  // Only backslash is doubled. In the two entry builders the path has already passed
  // CheckProgramPath, so no newline or tab reaches this point.
  std::string r;
  for (char c : s) {
    if (c == '\\')
      r += "\\\\";
    else
      r += c;
  }
  return r;
}

// Rejects empty and relative paths and any C0 control character or DEL, such as a newline that
// would end the Exec line and start a new key. The loop reads unsigned char so UTF-8 bytes of 0x80
// and up are not mistaken for values below 0x20.
void CheckProgramPath(const std::string& Path) {
  if (Path.empty() || Path.front() != '/')
    throw EBrivellError("A desktop entry needs an absolute program path: " + Path);
  for (unsigned char c : Path)
    if (c < 0x20 || c == 0x7F)
      throw EBrivellError("A desktop entry cannot name the program path " + Path);
}

std::string MimeTypeList() {
  std::string r;
  // Each type is followed by ';', the trailing separator of a key-file list, so four types give
  // four semicolons.
  for (const char* t : kComicMimeTypes) r += std::string(t) + ";";
  return r;
}

// ---------------------------------------------------------------------------------------
// The icon: shapes in a 64 x 64 square, later ones drawn over earlier ones.

enum class TShapeKind { skRoundRect, skEllipse, skTriangle };

struct TShape {
  TShapeKind Kind;
  double A, B, C, D, E, F;  // round rect: x0 y0 x1 y1 r; ellipse: cx cy rx ry; triangle: 3 points
  uint32_t Rgb;
};

// Order matters. PaintIcon keeps the last shape that contains a point, and SVG paints later
// elements on top, so the panels must follow the cover and the bubble must follow the panels.
constexpr TShape kIconShapes[] = {
    {TShapeKind::skRoundRect, 10, 4, 56, 60, 5, 0, 0x23538F},    // cover
    {TShapeKind::skRoundRect, 10, 4, 18, 60, 4, 0, 0x173A66},    // spine
    {TShapeKind::skRoundRect, 22, 9, 51, 29, 2, 0, 0xF6F1E3},    // top panel
    {TShapeKind::skRoundRect, 22, 32, 35, 55, 2, 0, 0xF6F1E3},   // lower left panel
    {TShapeKind::skRoundRect, 38, 32, 51, 55, 2, 0, 0xF6F1E3},   // lower right panel
    {TShapeKind::skEllipse, 38, 18, 10, 6, 0, 0, 0xFFC93C},      // speech bubble
    {TShapeKind::skTriangle, 31, 21, 36, 23, 28, 28, 0xFFC93C},  // its tail
};

bool Inside(const TShape& s, double x, double y) {
  switch (s.Kind) {
    case TShapeKind::skRoundRect: {
      // The bounding box is tested first. Inside it, the point is clamped to the rectangle shrunk
      // by the radius E, and only corner regions can lie farther than E from that clamp. For the
      // cover (10,4 with r 5), the point (10,4) clamps to (15,9); its distance is √50 > 5, so the
      // very corner is outside.
      if (x < s.A || x > s.C || y < s.B || y > s.D) return false;
      const double cx = std::clamp(x, s.A + s.E, s.C - s.E),
                   cy = std::clamp(y, s.B + s.E, s.D - s.E);
      return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= s.E * s.E;
    }
    case TShapeKind::skEllipse: {
      // Normalises by the radii C and D. For the bubble (38,18 with radii 10,6), the point (43,18)
      // gives dx 0.5 and dy 0, so the sum is 0.25 and the point is inside.
      const double dx = (x - s.A) / s.C, dy = (y - s.B) / s.D;
      return dx * dx + dy * dy <= 1.0;
    }
    case TShapeKind::skTriangle: {
      auto side = [&](double x1, double y1, double x2, double y2) {
        return (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1);
      };
      // Each side value is a cross product whose sign tells which side of an edge the point lies
      // on. The point is inside when all three agree, whatever the winding of the vertices, and a
      // point exactly on an edge counts as inside.
      const double d1 = side(s.A, s.B, s.C, s.D), d2 = side(s.C, s.D, s.E, s.F),
                   d3 = side(s.E, s.F, s.A, s.B);
      return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
    }
  }
  return false;
}

std::string Number(double v) {
  char buf[32];
  // %g drops trailing zeros, so a width of 46 is written as "46" rather than "46.000000".
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Colour(uint32_t Rgb) {
  char buf[8];
  // Masking to 24 bits keeps the output at '#' plus six hex digits, which with the terminator
  // fills buf exactly.
  std::snprintf(buf, sizeof buf, "#%06X", Rgb & 0xFFFFFFu);
  return buf;
}

}  // namespace

std::string ExecArgument(const std::string& Path) {
  // An empty path is never plain, so it becomes "" in quotes and still forms one argument.
  bool plain = !Path.empty();
  for (char c : Path) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("/._-+,@:").find(c) != std::string_view::npos;
    plain = plain && safe;
  }
  std::string arg;
  if (plain) {
    arg = Path;
  } else {
    arg = "\"";
    for (char c : Path) {
      // Escapes the characters that stay special inside double quotes. For example, /opt/my
      // app/brivell becomes "/opt/my app/brivell", with the space kept inside the quotes.
      if (c == '"' || c == '`' || c == '$' || c == '\\') arg += '\\';
      arg += c;
    }
    arg += '"';
  }
  std::string r;
  // '%' starts a field code such as %F in an Exec line, so a literal one is doubled. This runs
  // after quoting, so plain and quoted paths both get it.
  for (char c : arg) {
    if (c == '%')
      r += "%%";
    else
      r += c;
  }
  // The key-file escape comes last, so a backslash added by quoting is itself doubled: \$ in the
  // quoted text is stored as \\$.
  return KeyFileString(r);
}

std::string MimePackageXml() {
  // The magic has a low priority: the container types (zip, RAR, 7z, tar) keep every file
  // that only their content names; a comic type comes from the name, its content confirms it.
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/vnd.comicbook+zip">
    <comment>comic book archive (zip container)</comment>
    <sub-class-of type="application/zip"/>
    <alias type="application/x-cbz"/>
    <generic-icon name="x-office-document"/>
    <glob pattern="*.cbz"/>
    <magic priority="10">
      <match type="string" offset="0" value="PK\003\004"/>
    </magic>
  </mime-type>
  <mime-type type="application/vnd.comicbook-rar">
    <comment>comic book archive (RAR container)</comment>
    <sub-class-of type="application/vnd.rar"/>
    <alias type="application/x-cbr"/>
    <generic-icon name="x-office-document"/>
    <glob pattern="*.cbr"/>
    <magic priority="10">
      <match type="string" offset="0" value="Rar!\032\007"/>
    </magic>
  </mime-type>
  <mime-type type="application/x-cb7">
    <comment>comic book archive (7z container)</comment>
    <sub-class-of type="application/x-7z-compressed"/>
    <generic-icon name="x-office-document"/>
    <glob pattern="*.cb7"/>
    <magic priority="10">
      <match type="string" offset="0" value="7z\274\257\047\034"/>
    </magic>
  </mime-type>
  <mime-type type="application/x-cbt">
    <comment>comic book archive (tar container)</comment>
    <sub-class-of type="application/x-tar"/>
    <generic-icon name="x-office-document"/>
    <glob pattern="*.cbt"/>
    <magic priority="10">
      <match type="string" offset="257" value="ustar"/>
    </magic>
  </mime-type>
</mime-info>
)";
}

std::string ThumbnailerEntry(const std::string& Thumbnailer) {
  CheckProgramPath(Thumbnailer);
  // TryExec carries the bare path, only key-file escaped. Exec carries the quoted argument
  // followed by the thumbnailer's size, input and output field codes.
  return "[Thumbnailer Entry]\n"
         "TryExec=" +
         KeyFileString(Thumbnailer) +
         "\n"
         "Exec=" +
         ExecArgument(Thumbnailer) +
         " -s %s %i %o\n"
         "MimeType=" +
         MimeTypeList() + "\n";
}

std::string ApplicationEntry(const std::string& Reader) {
  CheckProgramPath(Reader);
  // std::string starts the chain so that the literals and the const char* names can be joined with
  // +. %F hands the reader the selected files as a list.
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=") +
         kAppName +
         "\n"
         "GenericName=" +
         kAppGenericName +
         "\n"
         "Comment=" +
         kAppComment +
         "\n"
         "Icon=brivell\n"
         "TryExec=" +
         KeyFileString(Reader) +
         "\n"
         "Exec=" +
         ExecArgument(Reader) +
         " %F\n"
         "Terminal=false\n"
         "Categories=Graphics;Viewer;\n"
         "Keywords=comic;manga;cbz;cbr;reader;\n"
         "MimeType=" +
         MimeTypeList() + "\n";
}

std::vector<TDesktopFile> RegisteredFiles(const TEntryPrograms& Programs) {
  // Both entry builders run CheckProgramPath, so an unusable program path raises before any file
  // is returned. The relative paths do not depend on the programs, which lets unregistering remove
  // exactly this list.
  return {
      {"mime/packages/brivell.xml", MimePackageXml()},
      {"thumbnailers/brivell.thumbnailer", ThumbnailerEntry(Programs.Thumbnailer)},
      {"applications/brivell.desktop", ApplicationEntry(Programs.Reader)},
      {"icons/hicolor/scalable/apps/brivell.svg", IconSvg()},
  };
}

std::string IconSvg() {
  std::ostringstream svg;
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 "
         "64\">\n";
  for (const TShape& s : kIconShapes) {
    switch (s.Kind) {
      case TShapeKind::skRoundRect:
        // Rounded rectangles store corners, so width and height are differences. The cover, 10,4
        // to 56,60, becomes width 46, height 56 and rx 5.
        svg << "  <rect x=\"" << Number(s.A) << "\" y=\"" << Number(s.B) << "\" width=\""
            << Number(s.C - s.A) << "\" height=\"" << Number(s.D - s.B) << "\" rx=\"" << Number(s.E)
            << "\"";
        break;
      case TShapeKind::skEllipse:
        svg << "  <ellipse cx=\"" << Number(s.A) << "\" cy=\"" << Number(s.B) << "\" rx=\""
            << Number(s.C) << "\" ry=\"" << Number(s.D) << "\"";
        break;
      case TShapeKind::skTriangle:
        svg << "  <polygon points=\"" << Number(s.A) << "," << Number(s.B) << " " << Number(s.C)
            << "," << Number(s.D) << " " << Number(s.E) << "," << Number(s.F) << "\"";
        break;
    }
    svg << " fill=\"" << Colour(s.Rgb) << "\"/>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

TBitmap32 PaintIcon(int32_t Size) {
  constexpr int kGrid = 4;  // 4 x 4 samples per pixel
  TBitmap32 icon(Size, Size);
  // unit is icon units per pixel. Size 16 gives 4, so the samples of pixel 0 fall at 0.5, 1.5, 2.5
  // and 3.5 units.
  const double unit = 64.0 / Size;
  for (int32_t y = 0; y < Size; ++y) {
    TColor32* row = icon.ScanLine(y);
    for (int32_t x = 0; x < Size; ++x) {
      uint32_t r = 0, g = 0, b = 0, covered = 0;
      for (int sy = 0; sy < kGrid; ++sy)
        for (int sx = 0; sx < kGrid; ++sx) {
          const double ux = (x + (sx + 0.5) / kGrid) * unit, uy = (y + (sy + 0.5) / kGrid) * unit;
          const TShape* top = nullptr;
          // Only the topmost shape at a sample counts, matching the SVG draw order. A sample
          // outside every shape adds no colour but lowers the alpha.
          for (const TShape& s : kIconShapes)
            if (Inside(s, ux, uy)) top = &s;
          if (!top) continue;
          ++covered;
          r += top->Rgb >> 16 & 0xFF;
          g += top->Rgb >> 8 & 0xFF;
          b += top->Rgb & 0xFF;
        }
      if (covered == 0) {
        // A pixel with no covered sample is 0, which is transparent black.
        row[x] = 0;
        continue;
      }
      // Alpha is the covered share of the 16 samples, rounded: 8 covered gives (2040 + 8) / 16 =
      // 128. The channels are averaged over covered samples only and not multiplied by alpha, so
      // edge pixels keep full colour and fade through alpha.
      const uint32_t a = (covered * 255 + kGrid * kGrid / 2) / (kGrid * kGrid);
      row[x] = a << 24 | ((r + covered / 2) / covered) << 16 | ((g + covered / 2) / covered) << 8 |
               ((b + covered / 2) / covered);
    }
  }
  return icon;
}

}  // namespace brivell::thumb
