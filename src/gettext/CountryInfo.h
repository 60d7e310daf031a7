#pragma once
// Language codes: the user's locale, the table of catalogue codes and their English names.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivell {

struct TCountryInfo {
  std::string lang;     // "fr"
  std::string country;  // "FR"
  // lang + "_" + country, lower-cased ("fr_fr"); "_" when both are empty.
  std::string toString() const;
  // Both parts empty; with a "_" in Str, lang is the text before the first "_" and country
  // the text after it.
  void parse(std::string_view Str);
  bool operator==(const TCountryInfo&) const = default;
};

// The table of lower-case codes: 153 catalogue codes with their English names, then 9 bare
// language codes with the catalogue code used when only the language is known ("fr" ->
// "fr_fr"). Built once; read-only afterwards.
const std::vector<std::pair<std::string_view, std::string_view>>& LanguageNames();

// Looks Code up in LanguageNames after lower-casing it. Returns false when it is not there.
bool FindLanguageName(std::string_view Code, std::string& Text);

// Exact lookup of Key in LanguageNames (no case folding).
bool LookupLanguageName(std::string_view Key, std::string& Text);

// The user's locale from LC_ALL, LC_MESSAGES, LANG (the first one set): "fr_FR.UTF-8" gives
// {"fr", "FR"}. Both parts must be two letters, otherwise both are empty. Norwegian "no"
// becomes "nb".
TCountryInfo UserCountryInfo();

}  // namespace brivell
