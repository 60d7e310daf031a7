// brivell-cli options: every option of the option table, tab-separated: key, type, the value
//   the reader reads, and "stored" or "default". A dynamic option (its default is the
//   program's current state) without a row shows an empty value. A row that does not read as
//   its type shows the store's message instead of a value, and the status is 1.
// brivell-cli option get KEY: the value alone, as "options" shows it.
// brivell-cli option set KEY VALUE: stores VALUE after checking it as the settings dialog
//   does: Booleans as 0, 1, true or false; numbers whole and inside the option's accepted
//   range; colours as 0xBBGGRR or a decimal number up to 0xFFFFFF.
// brivell-cli shortcuts: the stored shortcut rows, tab-separated: command, number, code.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cli/CliSession.h"
#include "config/Config.h"
#include "config/Options.h"

namespace brivell::cli {

namespace {

const char* TypeName(TOptionType T) {
  switch (T) {
    case TOptionType::otBoolean:
      return "Boolean";
    case TOptionType::otByte:
      return "Byte";
    case TOptionType::otInteger:
      return "Integer";
    case TOptionType::otColor:
      return "TColor";
    case TOptionType::otString:
      return "string";
  }
  return "";
}

template <typename T>
std::string ValueText(const T& V) {
  if constexpr (std::is_same_v<T, bool>) {
    return V ? "true" : "false";
  } else if constexpr (std::is_same_v<T, TColor>) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", unsigned(static_cast<uint32_t>(V)));
    return text;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return EscapeField(V);
  } else {
    return std::to_string(int64_t(V));
  }
}

// Two defaults that differ: a read that gives the same value with both found a row.
template <typename T>
std::pair<T, T> TwoDefaults() {
  if constexpr (std::is_same_v<T, std::string>)
    return {std::string(), std::string("\x01")};
  else if constexpr (std::is_same_v<T, TColor>)
    return {TColor{0}, TColor{1}};
  else
    return {T(0), T(1)};
}

struct TShown {
  std::string Value;
  bool Stored = false;
};

template <typename O>
TShown Read(TConfig& Config, const O& Option) {
  using T = typename O::ValueType;
  const TDynamicOption<T> any{Option.Key, Option.Type, Option.Consumer, "", ""};
  const auto [a, b] = TwoDefaults<T>();
  const T first = Config.getOption(any, a);
  if (first == Config.getOption(any, b)) return {ValueText(first), true};
  if constexpr (std::is_same_v<O, TOption<T>>)
    return {ValueText(T(Option.Default)), false};
  else
    return {std::string(), false};
}

std::optional<int64_t> Whole(const std::string& Text, int Base = 10) {
  int64_t v = 0;
  const char* end = Text.data() + Text.size();
  const auto r = std::from_chars(Text.data(), end, v, Base);
  if (Text.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
  return v;
}

// The value of Text for the option, or a message saying why not.
template <typename O>
bool Parse(const O& Option, const std::string& Text, typename O::ValueType& Out, std::string& Why) {
  using T = typename O::ValueType;
  if constexpr (std::is_same_v<T, std::string>) {
    Out = Text;
    return true;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (Text == "1" || Text == "true")
      Out = true;
    else if (Text == "0" || Text == "false")
      Out = false;
    else
      Why = "expected 0, 1, true or false";
    return Why.empty();
  } else if constexpr (std::is_same_v<T, TColor>) {
    const bool hex = Text.rfind("0x", 0) == 0 || Text.rfind("0X", 0) == 0;
    const std::optional<int64_t> v = hex ? Whole(Text.substr(2), 16) : Whole(Text);
    if (!v || *v < 0 || *v > 0xFFFFFF) {
      Why = "expected a colour 0xBBGGRR";
      return false;
    }
    Out = TColor(uint32_t(*v));
    return true;
  } else {
    const std::optional<int64_t> v = Whole(Text);
    int64_t min = std::is_same_v<T, uint8_t> ? 0 : INT32_MIN;
    int64_t max = std::is_same_v<T, uint8_t> ? 255 : INT32_MAX;
    for (const TOptionRange* r : range::kOptionRanges)
      if (std::string_view(r->Option->Key) == Option.Key) {
        min = r->Min;
        max = r->Max;
      }
    if (!v || *v < min || *v > max) {
      Why = "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max);
      return false;
    }
    Out = T(*v);
    return true;
  }
}

int OptionUsage() {
  std::cerr << "usage: brivell-cli option get KEY\n"
               "       brivell-cli option set KEY VALUE\n";
  return 2;
}

}  // namespace

int RunOptions(TCliSession& Session, const std::vector<std::string>& Args) {
  if (!Args.empty()) {
    std::cerr << "usage: brivell-cli options\n";
    return 2;
  }
  int status = 0;
  TConfigLock lock(Session.Config());
  VisitOptionTable([&](const auto& Option) {
    std::cout << Option.Key << '\t' << TypeName(Option.Type) << '\t';
    try {
      const TShown shown = Read(Session.Config(), Option);
      std::cout << shown.Value << '\t' << (shown.Stored ? "stored" : "default") << '\n';
    } catch (const std::exception& e) {
      std::cout << '!' << EscapeField(e.what()) << "\tstored\n";
      status = 1;
    }
  });
  std::cout.flush();
  return status;
}

int RunOption(TCliSession& Session, const std::vector<std::string>& Args) {
  if (Args.size() < 2) return OptionUsage();
  const bool get = Args[0] == "get" && Args.size() == 2;
  const bool set = Args[0] == "set" && Args.size() == 3;
  if (!get && !set) return OptionUsage();
  bool known = false;
  int status = 0;
  VisitOptionTable([&](const auto& Option) {
    if (known || Args[1] != Option.Key) return;
    known = true;
    if (get) {
      std::cout << Read(Session.Config(), Option).Value << std::endl;
      return;
    }
    typename std::decay_t<decltype(Option)>::ValueType value{};
    std::string why;
    if (!Parse(Option, Args[2], value, why)) {
      std::cerr << "brivell-cli: " << Option.Key << ": " << why << '\n';
      status = 1;
      return;
    }
    Session.Config().setOption(Option, value);
  });
  if (!known) {
    std::cerr << "brivell-cli: unknown option " << Args[1] << '\n';
    return 2;
  }
  return status;
}

int RunShortcuts(TCliSession& Session, const std::vector<std::string>& Args) {
  if (!Args.empty()) {
    std::cerr << "usage: brivell-cli shortcuts\n";
    return 2;
  }
  const IJsonValue rows = Session.Config().getShortcuts();
  for (const IJsonValue& row : rows->Elements())
    std::cout << EscapeField(row->GetString("id")) << '\t' << row->GetInteger("num") << '\t'
              << row->GetInteger("value") << '\n';
  std::cout.flush();
  return 0;
}

}  // namespace brivell::cli
