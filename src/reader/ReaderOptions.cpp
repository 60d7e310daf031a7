#include "reader/ReaderOptions.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "config/Config.h"

namespace brivell {

namespace {

void AddError(std::vector<std::string>& Errors, const std::string& Message) {
  if (std::find(Errors.begin(), Errors.end(), Message) == Errors.end()) Errors.push_back(Message);
}

}  // namespace

TReaderOptions ReadReaderOptions(TConfig& Config, const TWindowBounds& CurrentBounds,
                                 std::vector<std::string>& Errors) {
  TReaderOptions o;
  o.View.FBounds = CurrentBounds;
  // One lock for the whole read; when the store cannot even be opened, each read below fails
  // the same way and the defaults stay.
  std::optional<TConfigLock> lock;
  try {
    lock.emplace(Config);
  } catch (const std::exception& e) {
    AddError(Errors, e.what());
    return o;
  }
  VisitReaderOptions(o, [&](const auto& Option, auto& Field) {
    // Full screen wins: "fulldesktop" is consulted only without it, so a bad row under it
    // cannot disturb a window that starts in full screen.
    if (static_cast<const void*>(&Field) == &o.View.FFullDesktop && o.View.FFullScreen) return;
    try {
      using TField = std::remove_reference_t<decltype(Field)>;
      if constexpr (requires { Option.Default; })
        Field = TField(Config.getOption(Option));
      else
        Field = TField(Config.getOption(Option, Field));
    } catch (const std::exception& e) {
      AddError(Errors, e.what());
    }
  });
  return o;
}

}  // namespace brivell
