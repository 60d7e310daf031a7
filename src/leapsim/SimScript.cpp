/*
 * Turns the text of a Leap script into a TScript: a list of timed steps (connect, disconnect,
 * focus changes, waits, frames and armed errors) plus the pace setting. LoadScript reads a file
 * under a size bound and passes it to ParseScript, which runs one TParser over the text line by
 * line. Across lines the parser keeps a clock in microseconds, the interaction box, the frame rate
 * and the frame currently open. A frame line opens a frame; the hand, tool and gesture lines after
 * it fill that frame; any connect, disconnect, focus, wait or error line closes it. Any bad line
 * throws EScriptError with the script name and line number.
 */
#include "leapsim/SimScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "leap/LeapFlatApi.h"

namespace leapsim {

namespace {

using namespace brivell::leap;

// Upper bound for fingers= on a hand line.
constexpr int kMaxFingers = 10;

// Used once per text: Parse moves the built script out of FScript.
class TParser {
 public:
  TParser(const std::string& Name) : FName(Name) {}

  // FLine is raised before each line is parsed, so Fail reports 1-based line numbers.
  TScript Parse(const std::string& Text) {
    std::istringstream in(Text);
    std::string line;
    while (std::getline(in, line)) {
      ++FLine;
      // Drops the CR of CRLF line ends so the last word of the line compares cleanly.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto hash = line.find('#');
      // Everything from the first '#' on is a comment; the whole line is still passed so messages
      // show what was written.
      ParseLine(hash == std::string::npos ? line : line.substr(0, hash), line);
    }
    return std::move(FScript);
  }

 private:
  [[noreturn]] void Fail(const std::string& What) {
    throw EScriptError("Leap script " + FName + ", line " + std::to_string(FLine) + ": " + What);
  }

  static std::vector<std::string> Words(const std::string& Line) {
    std::istringstream in(Line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  }

  // The whole text must be one finite number of magnitude at most 1e9: "12abc" fails because end
  // stops at 'a'. errno is cleared first because strtod only sets it on error.
  double Number(const std::string& Text, const std::string& What) {
    if (Text.empty()) Fail("missing number for " + What);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(Text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 1e9)
      Fail("bad number \"" + Text + "\" for " + What);
    return v;
  }

  // The empty check is needed because strtol on "" returns 0 and leaves end at the terminator. Min
  // and Max are inclusive, and every caller's Max fits in an int.
  int Integer(const std::string& Text, const std::string& What, long Min, long Max) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(Text.c_str(), &end, 10);
    if (Text.empty() || *end != '\0' || errno == ERANGE || v < Min || v > Max)
      Fail("bad " + What + " \"" + Text + "\" (a whole number from " + std::to_string(Min) +
           " to " + std::to_string(Max) + ")");
    return static_cast<int>(v);
  }

  // Three comma-separated numbers such as "1,2,-3". getline yields no empty last part for
  // "1,2,3,", so the trailing comma is checked separately; an empty Text fails on the size test
  // before back() is reached.
  TVec Vector(const std::string& Text, const std::string& What) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(Text);
    while (std::getline(in, part, ',')) parts.push_back(part);
    if (parts.size() != 3 || Text.back() == ',') Fail("bad vector \"" + Text + "\" for " + What);
    return {static_cast<float>(Number(parts[0], What)), static_cast<float>(Number(parts[1], What)),
            static_cast<float>(Number(parts[2], What))};
  }

  // key=value words after the first; every key must be one of Allowed.
  std::map<std::string, std::string> Keys(const std::vector<std::string>& Words,
                                          const std::set<std::string>& Allowed) {
    std::map<std::string, std::string> keys;
    // Index 0 is the command word, so only the words after it are read.
    for (size_t i = 1; i < Words.size(); ++i) {
      const auto eq = Words[i].find('=');
      // An empty key fails here; an empty value passes and fails later in Number, Vector or
      // Integer.
      if (eq == std::string::npos || eq == 0) Fail("expected key=value, got \"" + Words[i] + "\"");
      const std::string key = Words[i].substr(0, eq);
      if (!Allowed.count(key)) Fail("unknown key \"" + key + "\" for " + Words[0]);
      if (!keys.emplace(key, Words[i].substr(eq + 1)).second)
        Fail("key \"" + key + "\" given twice");
    }
    return keys;
  }

  void Require(const std::map<std::string, std::string>& Keys, const std::string& Key,
               const std::string& Command) {
    if (!Keys.count(Key)) Fail(Command + " needs " + Key + "=");
  }

  // FFrame is null before the first frame line and after every AddStep.
  TSimFrame& CurrentFrame(const std::string& Command) {
    if (!FFrame) Fail(Command + " outside a frame (start one with a frame line)");
    return *FFrame;
  }

  // The step is stamped with the current clock. Clearing FFrame means later hand, tool or gesture
  // lines need a new frame line.
  void AddStep(TStepKind Kind) {
    TStep step{Kind};
    step.Time = FClock;
    FScript.Steps.push_back(std::move(step));
    FFrame = nullptr;
  }

  void ParseLine(const std::string& Line, const std::string& Original) {
    const auto words = Words(Line);
    if (words.empty()) return;
    const std::string& cmd = words[0];
    auto arity = [&](size_t n) {
      if (words.size() != n) Fail("wrong number of words in \"" + Original + "\"");
    };
    if (cmd == "pace") {
      arity(2);
      if (words[1] != "realtime" && words[1] != "fast") Fail("pace is realtime or fast");
      FScript.Realtime = words[1] == "realtime";
    } else if (cmd == "fps") {
      arity(2);
      FFps = Number(words[1], "fps");
      // Sets the spacing of frames that come after this line; earlier frames keep their
      // timestamps.
      if (FFps < 1 || FFps > 1000) Fail("fps must lie between 1 and 1000");
    } else if (cmd == "box") {
      // Frames copy FBox when their frame line is read, so a box line affects only later frames.
      auto k = Keys(words, {"center", "size"});
      if (k.count("center")) FBox.Center = Vector(k["center"], "center");
      if (k.count("size")) {
        const TVec s = Vector(k["size"], "size");
        if (s.x <= 0 || s.y <= 0 || s.z <= 0) Fail("box sizes must be positive");
        FBox.Width = s.x, FBox.Height = s.y, FBox.Depth = s.z;
      }
    } else if (cmd == "connect" || cmd == "disconnect") {
      arity(1);
      AddStep(cmd == "connect" ? TStepKind::Connect : TStepKind::Disconnect);
    } else if (cmd == "focus") {
      arity(2);
      if (words[1] != "gained" && words[1] != "lost") Fail("focus is gained or lost");
      AddStep(words[1] == "gained" ? TStepKind::FocusGained : TStepKind::FocusLost);
    } else if (cmd == "wait") {
      arity(2);
      const double ms = Number(words[1], "wait");
      if (ms < 0 || ms > 600000) Fail("wait takes 0 to 600000 milliseconds");
      // Milliseconds become microseconds: "wait 2.5" adds 2500 to the clock.
      FClock += static_cast<int64_t>(ms * 1000);
      AddStep(TStepKind::Wait);
    } else if (cmd == "frame") {
      auto k = Keys(words, {"time"});
      // The first frame sits at the current clock; each later one first advances it by one period,
      // 16666 at 60 fps after truncation.
      if (FHadFrame) FClock += static_cast<int64_t>(1e6 / FFps);
      if (k.count("time")) {
        const double t = Number(k["time"], "time");
        // time= is in clock units and may jump ahead, but must not be earlier than the clock after
        // the automatic advance.
        if (t < FClock) Fail("frame time goes back");
        FClock = static_cast<int64_t>(t);
      }
      FHadFrame = true;
      AddStep(TStepKind::Frame);
      auto frame = std::make_shared<TSimFrame>();
      // Frame ids run 1, 2, 3, … across the whole script.
      frame->Id = ++FFrameId;
      frame->Timestamp = FClock;
      frame->Fps = static_cast<float>(FFps);
      frame->Box = FBox;
      FScript.Steps.back().Frame = frame;
      // FFrame points into the frame owned by the step's shared_ptr, so later push_backs on Steps
      // don't move it.
      FFrame = frame.get();
    } else if (cmd == "hand") {
      ParseHand(words);
    } else if (cmd == "tool") {
      ParseTool(words);
    } else if (cmd == "swipe" || cmd == "circle" || cmd == "keytap" || cmd == "screentap") {
      ParseGesture(words);
    } else if (cmd == "error") {
      ParseError(words, Original);
    } else {
      Fail("unknown line \"" + Original + "\"");
    }
  }

  // Hand ids and pointable ids are separate spaces, each unique only within one frame.
  void CheckNewId(const TSimFrame& Frame, int Id, bool Pointable) {
    if (Pointable) {
      for (const auto& p : Frame.Pointables)
        if (p.Id == Id) Fail("pointable id " + std::to_string(Id) + " used twice in a frame");
    } else {
      for (const auto& h : Frame.Hands)
        if (h.Id == Id) Fail("hand id " + std::to_string(Id) + " used twice in a frame");
    }
  }

  void ParseHand(const std::vector<std::string>& Words) {
    TSimFrame& frame = CurrentFrame("hand");
    auto k = Keys(Words, {"id", "palm", "stabilized", "normal", "direction", "fingers", "front"});
    Require(k, "id", "hand");
    Require(k, "palm", "hand");
    TSimHand hand;
    hand.Id = Integer(k["id"], "hand id", 1, 1000000);
    CheckNewId(frame, hand.Id, false);
    hand.Palm = Vector(k["palm"], "palm");
    // Without stabilized= the stabilized position equals the palm.
    hand.Stabilized = k.count("stabilized") ? Vector(k["stabilized"], "stabilized") : hand.Palm;
    if (k.count("normal")) hand.Normal = Vector(k["normal"], "normal");
    if (k.count("direction")) hand.Direction = Vector(k["direction"], "direction");
    const int fingers =
        k.count("fingers") ? Integer(k["fingers"], "finger count", 0, kMaxFingers) : 5;
    // Finger ids come from the hand id: hand 3 gets 301, 302 and so on, and the first finger takes
    // the front id.
    int front = hand.Id * 100 + 1;
    if (k.count("front")) {
      if (fingers == 0) Fail("front= names a finger of a hand without fingers");
      front = Integer(k["front"], "front finger id", 1, 100000000);
    }
    // The frontmost finger reaches furthest forward (smallest z); the others fan out behind.
    int next = hand.Id * 100 + 1;
    for (int i = 0; i < fingers; ++i) {
      TSimPointable p;
      p.HandId = hand.Id;
      if (i == 0) {
        p.Id = front;
        p.Tip = {hand.Palm.x, hand.Palm.y + 10, hand.Palm.z - 70};
      } else {
        // Skips the front id: hand 3 with front=302 gives fingers 302, 301, 303, 304, 305.
        if (next == front) ++next;
        p.Id = next++;
        // The other fingers spread at x offsets -30, -10, 10 and 30 from the palm, 30 less far
        // forward than the front finger.
        p.Tip = {hand.Palm.x + (i - 2.5f) * 20, hand.Palm.y + 10, hand.Palm.z - 40};
        p.Length = 45;
      }
      // A front= id or a derived id can clash with a finger of another hand in the frame, which is
      // caught here.
      CheckNewId(frame, p.Id, true);
      frame.Pointables.push_back(p);
    }
    // The hand is added after its fingers, so a failure leaves no hand without its fingers.
    frame.Hands.push_back(hand);
  }

  void ParseTool(const std::vector<std::string>& Words) {
    TSimFrame& frame = CurrentFrame("tool");
    auto k = Keys(Words, {"id", "hand", "tip", "direction", "length"});
    Require(k, "id", "tool");
    Require(k, "tip", "tool");
    TSimPointable p;
    // Tools share the pointable id space with fingers.
    p.Tool = true;
    p.Id = Integer(k["id"], "tool id", 1, 100000000);
    CheckNewId(frame, p.Id, true);
    p.Tip = Vector(k["tip"], "tip");
    if (k.count("hand")) p.HandId = Integer(k["hand"], "hand id", 1, 1000000);
    if (k.count("direction")) p.Direction = Vector(k["direction"], "direction");
    if (k.count("length")) p.Length = static_cast<float>(Number(k["length"], "length"));
    frame.Pointables.push_back(p);
  }

  void ParseGesture(const std::vector<std::string>& Words) {
    const std::string& cmd = Words[0];
    TSimFrame& frame = CurrentFrame(cmd);
    auto k = Keys(Words, {"id", "state", "pointable", "direction", "position", "start", "speed",
                          "duration", "center", "normal", "radius", "progress"});
    Require(k, "id", cmd);
    Require(k, "state", cmd);
    TSimGesture g;
    g.Id = Integer(k["id"], "gesture id", 1, 100000000);
    for (const auto& other : frame.Gestures)
      if (other.Id == g.Id) Fail("gesture id " + k["id"] + " used twice in a frame");
    // The command word picks the type; any word that reaches here and is not swipe, circle or
    // keytap is screentap.
    g.Type = cmd == "swipe"    ? kGestureTypeSwipe
             : cmd == "circle" ? kGestureTypeCircle
             : cmd == "keytap" ? kGestureTypeKeyTap
                               : kGestureTypeScreenTap;
    const std::string& state = k["state"];
    // State accepts the words start, update and stop, or a number from 1 to 3.
    g.State = state == "start"    ? kGestureStateStart
              : state == "update" ? kGestureStateUpdate
              : state == "stop"   ? kGestureStateStop
                                  : Integer(state, "gesture state", 1, 3);
    if (k.count("pointable")) g.PointableId = Integer(k["pointable"], "pointable id", 1, 100000000);
    if (k.count("direction")) g.Direction = Vector(k["direction"], "direction");
    if (k.count("position")) g.Position = Vector(k["position"], "position");
    // Without start= the start position equals position.
    g.StartPosition = k.count("start") ? Vector(k["start"], "start") : g.Position;
    if (k.count("speed")) g.Speed = static_cast<float>(Number(k["speed"], "speed"));
    // Duration is truncated to a whole number.
    if (k.count("duration")) g.Duration = static_cast<int64_t>(Number(k["duration"], "duration"));
    if (k.count("center")) g.Center = Vector(k["center"], "center");
    if (k.count("normal")) g.Normal = Vector(k["normal"], "normal");
    if (k.count("radius")) g.Radius = static_cast<float>(Number(k["radius"], "radius"));
    if (k.count("progress")) g.Progress = static_cast<float>(Number(k["progress"], "progress"));
    frame.Gestures.push_back(g);
  }

  // Form: error Kind[:Argument] Function [message words…].
  void ParseError(const std::vector<std::string>& Words, const std::string& Original) {
    if (Words.size() < 3) Fail("error needs a kind and a function: \"" + Original + "\"");
    TInjectedError e;
    std::string kind = Words[1];
    // "ArgumentNull:frame" gives kind ArgumentNull and argument "frame".
    const auto colon = kind.find(':');
    if (colon != std::string::npos) {
      e.Argument = kind.substr(colon + 1);
      kind.resize(colon);
    }
    const auto& names = ErrorKindNames();
    e.Kind = -1;
    // The kind is its index in ErrorKindNames, which follows the TErrorKind order.
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == kind) e.Kind = static_cast<int>(i);
    if (e.Kind < 0) Fail("unknown error kind \"" + kind + "\"");
    e.Call = Words[2];
    // Message words are joined with single spaces, so the original spacing is lost.
    for (size_t i = 3; i < Words.size(); ++i) e.Message += (i > 3 ? " " : "") + Words[i];
    if (e.Message.empty()) e.Message = kind + " in " + e.Call;
    AddStep(TStepKind::Error);
    FScript.Steps.back().Error = e;
  }

  std::string FName;
  int FLine = 0;
  TScript FScript;
  // Null whenever no frame is open; see CurrentFrame.
  TSimFrame* FFrame = nullptr;  // the frame that hand and gesture lines add to
  TSimBox FBox;
  double FFps = 60;
  // Microseconds; stamped on every step and used as each frame's timestamp.
  int64_t FClock = 0;
  int64_t FFrameId = 0;
  // Keeps the first frame from advancing the clock by a frame period.
  bool FHadFrame = false;
};

}  // namespace

// Order must match TErrorKind: an error's Kind is the index of its name here.
const std::vector<std::string>& ErrorKindNames() {
  static const std::vector<std::string> names = {
      "Application",      "Arithmetic", "DivideByZero",  "IndexOutOfRange",   "InvalidCast",
      "InvalidOperation", "Io",         "NullReference", "OutOfMemory",       "Overflow",
      "SystemException",  "Argument",   "ArgumentNull",  "ArgumentOutOfRange"};
  return names;
}

TScript ParseScript(const std::string& Text, const std::string& Name) {
  return TParser(Name).Parse(Text);
}

TScript LoadScript(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  // The message is built from the errno the failed open left behind.
  if (!in) throw EScriptError("Can't read leap script " + Path + ": " + std::strerror(errno));
  // A script is a few kilobytes; a bound keeps a wrong path (a device, a huge file) harmless.
  constexpr size_t kMaxScriptBytes = 16 << 20;
  // Reading one byte past the bound shows whether the file is larger than the bound.
  std::string text(kMaxScriptBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short read sets eof and fail, which is the normal case; only bad() means a read error.
  if (in.bad()) throw EScriptError("Can't read leap script " + Path);
  // Trims the buffer to the bytes actually read.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxScriptBytes) throw EScriptError("Leap script " + Path + " is too large");
  return ParseScript(text, Path);
}

}  // namespace leapsim
