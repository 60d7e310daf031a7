/*
 * Converts between shortcut codes and key texts in both directions. KeyName turns a virtual-key
 * code into its display name: digits and letters as themselves, then F1 to F24, then the two name
 * tables. ShortCutToText puts the modifier words in front of that name. TextToShortCut strips the
 * modifier words and finds the key by searching KeyName's names, so each name one direction writes
 * is one the other reads.
 */
#include "main/ShortCut.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace brivell {

namespace {

struct TKeyName {
  uint8_t Key;
  const char* Name;
};

// Names of the keys that are not a plain letter or digit.
constexpr std::array<TKeyName, 33> kKeyNames{{
    {vk::Back, "BkSp"},      {vk::Tab, "Tab"},    {vk::Return, "Enter"},   {vk::Escape, "Esc"},
    {vk::Space, "Space"},    {vk::Prior, "PgUp"}, {vk::Next, "PgDn"},      {vk::End, "End"},
    {vk::Home, "Home"},      {vk::Left, "Left"},  {vk::Up, "Up"},          {vk::Right, "Right"},
    {vk::Down, "Down"},      {vk::Insert, "Ins"}, {vk::Delete, "Del"},     {vk::Apps, "Menu"},
    {vk::Multiply, "Num *"}, {vk::Add, "Num +"},  {vk::Subtract, "Num -"}, {vk::Decimal, "Num Del"},
    {vk::Divide, "Num /"},   {vk::OemPlus, "="},  {vk::OemComma, ","},     {vk::OemMinus, "-"},
    {vk::OemPeriod, "."},    {0x60, "Num 0"},     {0x61, "Num 1"},         {0x62, "Num 2"},
    {0x63, "Num 3"},         {0x64, "Num 4"},     {0x65, "Num 5"},         {0x66, "Num 6"},
    {0x67, "Num 7"},
}};
constexpr std::array<TKeyName, 2> kMoreKeyNames{{{0x68, "Num 8"}, {0x69, "Num 9"}}};

std::string KeyName(uint8_t Key) {
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return std::string(1, char(Key));
  // Codes F1 to F1 + 23 are named by their offset, so F1 + 2 gives "F3".
  if (Key >= vk::F1 && Key <= vk::F1 + 23) return "F" + std::to_string(Key - vk::F1 + 1);
  for (const auto& k : kKeyNames)
    if (k.Key == Key) return k.Name;
  for (const auto& k : kMoreKeyNames)
    if (k.Key == Key) return k.Name;
  return {};
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

uint8_t KeyFromName(std::string_view Name) {
  if (Name.size() == 1) {
    const char c = char(std::toupper(static_cast<unsigned char>(Name[0])));
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return uint8_t(c);
  }
  // Any longer name is matched case-insensitively against every code from 1 to 255, and the first
  // match wins: "esc" gives vk::Escape, and an unknown name gives 0.
  for (int k = 1; k < 256; ++k) {
    const std::string n = KeyName(uint8_t(k));
    if (!n.empty() && EqualNoCase(n, Name)) return uint8_t(k);
  }
  return 0;
}

}  // namespace

std::string ShortCutToText(TShortCut Code) {
  // Only the low byte is the key. A key without a name yields no text even when modifier bits are
  // set, and Ctrl plus 'L' gives "Ctrl+L".
  const std::string name = KeyName(uint8_t(Code & 0xFF));
  if (name.empty()) return {};
  std::string text;
  if (Code & scShift) text += "Shift+";
  if (Code & scCtrl) text += "Ctrl+";
  if (Code & scAlt) text += "Alt+";
  return text + name;
}

TShortCut TextToShortCut(std::string_view Text) {
  TShortCut mods = 0;
  // Strip the prefixes; a lone "+" (or "Num +") at the end is the key itself.
  for (;;) {
    const auto plus = Text.find('+');
    if (plus == std::string_view::npos || plus + 1 >= Text.size()) break;
    const std::string_view prefix = Text.substr(0, plus);
    // An unknown prefix ends the loop, and the whole rest goes to KeyFromName. "Win+A" therefore
    // finds no name and yields 0.
    if (EqualNoCase(prefix, "Shift"))
      mods |= scShift;
    else if (EqualNoCase(prefix, "Ctrl"))
      mods |= scCtrl;
    else if (EqualNoCase(prefix, "Alt"))
      mods |= scAlt;
    else
      break;
    Text.remove_prefix(plus + 1);
  }
  if (Text.empty()) return 0;
  const uint8_t key = KeyFromName(Text);
  // A key that does not parse drops the modifiers too: "Ctrl+" keeps its '+' as the last
  // character, finds no name and ends as 0.
  return key == 0 ? TShortCut(0) : TShortCut(mods | key);
}

}  // namespace brivell
