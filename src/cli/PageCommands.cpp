// brivell-cli spreads [--double] [--cover] [--forward] PATH...
//   one line per spread in display order: "img1 img2" (from 0, -1 for none).
// brivell-cli render --view WxH [--filter N] [--fit BYTE] [--fit-all] [--zoom Z] [--double]
//   [--cover] [--forward] [--japanese] [--auto-color] [--no-shadow] [--shadow-color 0xBBGGRR]
//   [--auto-background] [--back-color 0xBBGGRR] [--page N] -o OUT.png PATH...
//   shows page N (default: the page the load shows, the last page read of a book opened
//   alone) as the reader's page view does (right to left also when the book's ComicInfo.xml
//   asks for it) and writes the display bitmap as PNG; prints
//   "key value" lines: spread, scale, size, background, text, caption.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "base/Errors.h"
#include "brivellutils/ImageDecode.h"
#include "cli/CliSession.h"
#include "reader/PagePipeline.h"
#include "reader/ResamplerChoice.h"

namespace brivell::cli {

namespace {

class EUsage : public EBrivellError {
 public:
  using EBrivellError::EBrivellError;
};

// A whole number in decimal or with a 0x prefix, within [Min, Max].
int64_t ParseInt(const std::string& Flag, const std::string& Text, int64_t Min, int64_t Max) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(Text.c_str(), &end, 0);
  if (Text.empty() || *end != '\0' || errno == ERANGE || v < Min || v > Max)
    throw EUsage("invalid value for " + Flag + ": " + Text);
  return v;
}

struct TLayoutFlags {
  bool Double = false, Cover = false, Forward = false;
  // Consumes a layout flag; false when Arg is none.
  bool Take(const std::string& Arg) {
    if (Arg == "--double") return Double = true;
    if (Arg == "--cover") return Cover = true;
    if (Arg == "--forward") return Forward = true;
    return false;
  }
};

std::string Hex6(TColor32 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", unsigned(c & 0xFFFFFFu));
  return buf;
}

}  // namespace

int RunSpreads(TCliSession& Session, const std::vector<std::string>& Args) {
  TLayoutFlags layout;
  std::vector<std::string> paths;
  for (const auto& a : Args)
    if (!layout.Take(a)) paths.push_back(a);
  if (paths.empty()) {
    std::cerr << "usage: brivell-cli spreads [--double] [--cover] [--forward] PATH...\n";
    return 2;
  }
  const bool ok = Session.Load(paths);
  TPagePipeline& pipe = Session.Reader().Pipeline();
  pipe.FLayout = {layout.Double, layout.Cover, layout.Forward, false};
  int status = ok ? 0 : 1;
  try {
    pipe.RecalcPages();
  } catch (const std::exception& e) {
    std::cerr << "brivell-cli: " << e.what() << '\n';
    status = 1;  // the spreads built before the unreadable page are still listed
  }
  for (const auto& s : pipe.FPageList) std::cout << s->img1 << ' ' << s->img2 << '\n';
  std::cout.flush();
  pipe.ReleaseBook();
  return status;
}

int RunRender(TCliSession& Session, const std::vector<std::string>& Args) {
  TLayoutFlags layout;
  std::vector<std::string> paths;
  std::string out;
  // The stored options are the defaults; flags override them for this run.
  const TReaderOptions& stored = Session.Reader().Options();
  int32_t viewW = -1, viewH = -1, filter = stored.Pipeline.FFilter, page = -1;
  TFitOptions fit{stored.Pipeline.FFit};
  bool fitAll = stored.Pipeline.FFitAll, japanese = stored.Pipeline.FJapaneseMode;
  bool autoColor = stored.Pipeline.FAutoColor, shadow = stored.Pipeline.FShadow2Pages;
  bool autoBackground = stored.View.FAutoBackground;
  float zoom = 1.0f;
  TColor shadowColor = stored.Pipeline.FShadowColor, backColor = stored.View.FBackColor;
  try {
    for (size_t i = 0; i < Args.size(); ++i) {
      const std::string& a = Args[i];
      auto value = [&]() -> const std::string& {
        if (i + 1 >= Args.size()) throw EUsage("missing value for " + a);
        return Args[++i];
      };
      if (layout.Take(a)) continue;
      if (a == "--view") {
        const std::string v = value();
        const size_t x = v.find('x');
        if (x == std::string::npos) throw EUsage("invalid value for --view: " + v);
        viewW = int32_t(ParseInt(a, v.substr(0, x), 1, 1 << 20));
        viewH = int32_t(ParseInt(a, v.substr(x + 1), 1, 1 << 20));
      } else if (a == "--filter") {
        filter = int32_t(ParseInt(a, value(), std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max()));
      } else if (a == "--fit") {
        fit.Bits = uint8_t(ParseInt(a, value(), 0, 255));
      } else if (a == "--fit-all") {
        fitAll = true;
      } else if (a == "--zoom") {
        const std::string v = value();
        char* end = nullptr;
        zoom = std::strtof(v.c_str(), &end);
        if (v.empty() || *end != '\0' || !std::isfinite(zoom) || zoom <= 0)
          throw EUsage("invalid value for --zoom: " + v);
      } else if (a == "--japanese") {
        japanese = true;
      } else if (a == "--auto-color") {
        autoColor = true;
      } else if (a == "--no-shadow") {
        shadow = false;
      } else if (a == "--shadow-color") {
        shadowColor = TColor(ParseInt(a, value(), 0, 0xFFFFFF));
      } else if (a == "--auto-background") {
        autoBackground = true;
      } else if (a == "--back-color") {
        backColor = TColor(ParseInt(a, value(), 0, 0xFFFFFF));
      } else if (a == "--page") {
        page = int32_t(ParseInt(a, value(), 0, std::numeric_limits<int32_t>::max()));
      } else if (a == "-o") {
        out = value();
      } else if (a.rfind("--", 0) == 0) {
        throw EUsage("unknown option " + a);
      } else {
        paths.push_back(a);
      }
    }
    if (viewW < 0 || out.empty() || paths.empty())
      throw EUsage("--view, -o and at least one PATH are required");
  } catch (const EUsage& e) {
    std::cerr << "brivell-cli: " << e.what()
              << "\nusage: brivell-cli render --view WxH [options] -o OUT.png PATH...\n";
    return 2;
  }

  const TResamplerChoice choice = SetRessampler(filter);  // "unknow ressampler." for a bad index
  const bool ok = Session.Load(paths);
  japanese = japanese || Session.BookRightToLeft();
  const TBook& book = Session.Reader().Book();
  if (book.Empty()) {
    std::cerr << "brivell-cli: no pages\n";
    return 1;
  }
  // Without --page: the page the load shows (a book opened alone resumes at its last page).
  if (page < 0) page = std::max(book.CurrentImage(), 0);
  if (page >= int32_t(book.Count())) {
    std::cerr << "brivell-cli: page " << page << " out of range (" << book.Count() << " pages)\n";
    return 2;
  }

  TPagePipeline& pipe = Session.Reader().Pipeline();
  pipe.FLayout = {layout.Double, layout.Cover, layout.Forward, japanese};
  pipe.UpdateSettings([&](TPipelineSettings& s) {
    s.Geometry.ImgDispWidth = viewW;
    s.Geometry.ImgDispHeight = viewH;
    s.Geometry.FFitOptions = fit;
    s.Geometry.FFitAll = fitAll;
    s.Geometry.FZoom = zoom;
    s.Process.FAutoColors = autoColor;
    s.Process.FShadow =
        shadow && layout.Double;  // the shadow option works in double-page mode only
    s.Process.FShadowColor = shadowColor;
    s.Process.FResampler = choice;
    s.FJapaneseMode = japanese;
  });
  int status = 0;
  try {
    pipe.RecalcPages();
    Session.Reader().Book().SetCurrentImage(pipe.RoundPageNum(page));
    // As a display followed by its cache refresh: the spread is prepared and, when it is
    // reduced, its display-size frames are made with the chosen filter before drawing.
    pipe.PrepareCurrentSpread(false);
    pipe.UpdateResized(pipe.CurrentSpread(), true);
    // The window's display path: the same frame the page view would show.
    const TDisplayFrame frame = pipe.DisplayFrame({autoBackground, backColor});
    const TBitmap32& display = frame.Bitmap();
    std::vector<uint8_t> png;
    if (display.Empty() || !EncodeImage(display, TImageType::itPng, png))
      throw EBrivellError("nothing to write: the display bitmap is empty");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    file.close();
    if (!file) throw EBrivellError("cannot write " + out);

    const auto spread = pipe.CurrentSpread();
    char scaleText[64];
    std::snprintf(scaleText, sizeof scaleText, "%.9g", frame.Scale);
    std::cout << "spread " << spread->img1 << ' ' << spread->img2 << '\n'
              << "scale " << scaleText << '\n'
              << "size " << display.Width() << 'x' << display.Height() << '\n'
              << "background " << Hex6(Color32Of(frame.Background, 0)) << '\n'
              << "text " << frame.Info.Text << '\n'
              << "caption " << EscapeField(frame.Info.Caption) << '\n';
    std::cout.flush();
    if (!ok) status = 1;
  } catch (const std::exception& e) {
    std::cerr << "brivell-cli: " << e.what() << '\n';
    status = 1;
  }
  pipe.ReleaseBook();
  return status;
}

}  // namespace brivell::cli
