#pragma once
// The tracking script the simulator plays: its data model and its parser. README.md beside
// this file documents the format.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace leapsim {

struct TVec {
  float x = 0, y = 0, z = 0;
};

struct TSimHand {
  int Id = 0;
  TVec Palm, Stabilized, Normal{0, -1, 0}, Direction{0, 0, -1};
};

struct TSimPointable {
  int Id = 0;
  int HandId = 0;  // 0: no hand
  bool Tool = false;
  TVec Tip, Direction{0, 0, -1};
  float Length = 50;
};

struct TSimGesture {
  int Id = 0;
  int Type = 0;
  int State = 0;
  int PointableId = 0;
  int64_t Duration = 0;  // microseconds
  TVec Direction{1, 0, 0}, Position, StartPosition, Center, Normal{0, 0, 1};
  float Speed = 0, Progress = 0, Radius = 0;
};

struct TSimBox {
  TVec Center{0, 200, 0};
  float Width = 235, Height = 235, Depth = 147;
};

// One tracking frame; immutable once played, shared by every handle made from it.
struct TSimFrame {
  int64_t Id = 0;
  int64_t Timestamp = 0;  // microseconds since the script started
  float Fps = 0;
  TSimBox Box;
  std::vector<TSimHand> Hands;
  std::vector<TSimPointable> Pointables;
  std::vector<TSimGesture> Gestures;
};
using TFrameRef = std::shared_ptr<const TSimFrame>;

// An error the library reports at the next call of one of its functions.
struct TInjectedError {
  int Kind = 0;          // index into ErrorKindNames()
  std::string Argument;  // parameter name, for the argument kinds
  std::string Call;      // function name without "CSharp_", or "*" for any
  std::string Message;
};

enum class TStepKind { Connect, Disconnect, FocusGained, FocusLost, Frame, Error, Wait };

struct TStep {
  TStepKind Kind;
  int64_t Time = 0;  // microseconds since the start, when the step is played
  std::shared_ptr<TSimFrame> Frame;
  TInjectedError Error;
};

struct TScript {
  bool Realtime = true;
  std::vector<TStep> Steps;
};

// A malformed script; what() names the file and the line.
class EScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fourteen error kinds in the order of the registration functions: the eleven plain ones,
// then Argument, ArgumentNull, ArgumentOutOfRange.
const std::vector<std::string>& ErrorKindNames();

// Parses Text (Name is used in messages). Throws EScriptError.
TScript ParseScript(const std::string& Text, const std::string& Name);
// Reads and parses the file at Path. Throws EScriptError (unreadable file or bad line).
TScript LoadScript(const std::string& Path);

}  // namespace leapsim
