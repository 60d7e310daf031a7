/*
 * Reads typed option values out of JSON values for the settings store. Each FromJson overload
 * hands off to Boolean or RangedInteger, which take booleans and integers directly. At the first
 * level only, they also take a string whose text parses to a non-string value, so a hand-edited
 * "true" or "42" converts while text that parses to another string stops. Out is written only on
 * success.
 */
#include "config/JsonMarshaller.h"

namespace brivell {

namespace {

// A string option edited by hand may hold JSON text; its parsed value counts unless it is
// itself a string (which would let quoted text nest without end).
bool ParsedNonString(const IJsonValue& Value, IJsonValue& Parsed) {
  return ParseJson(Value->AsString(), Parsed) && KindOf(Parsed) != TJsonKind::stString;
}

}  // namespace

bool TJsonMarshaller::Boolean(const IJsonValue& Value, bool& Out, int Depth) {
  switch (KindOf(Value)) {
    case TJsonKind::stBoolean:
    case TJsonKind::stInt:
      Out = Value->AsBoolean();
      return true;
    case TJsonKind::stString: {
      IJsonValue parsed;
      // Only at Depth 0: the text "1" parses to the integer 1 and gives true. The recursive call
      // runs at Depth 1, so no second string layer is ever parsed.
      return Depth == 0 && ParsedNonString(Value, parsed) && Boolean(parsed, Out, Depth + 1);
    }
    default:
      return false;
  }
}

bool TJsonMarshaller::RangedInteger(const IJsonValue& Value, int64_t Lo, int64_t Hi, int64_t& Out,
                                    int Depth) {
  switch (KindOf(Value)) {
    case TJsonKind::stBoolean:
    case TJsonKind::stInt: {
      int64_t v = Value->AsInteger();
      // The range check runs before Out is touched. Booleans arrive as 0 or 1, so true passes even
      // the Byte range.
      if (v < Lo || v > Hi) return false;
      Out = v;
      return true;
    }
    case TJsonKind::stString: {
      IJsonValue parsed;
      return Depth == 0 && ParsedNonString(Value, parsed) &&
             RangedInteger(parsed, Lo, Hi, Out, Depth + 1);
    }
    default:
      return false;
  }
}

bool TJsonMarshaller::FromJson(const IJsonValue& Value, bool& Out) const {
  return Boolean(Value, Out, 0);
}

bool TJsonMarshaller::FromJson(const IJsonValue& Value, uint8_t& Out) const {
  int64_t v = 0;
  if (!RangedInteger(Value, 0, 255, v, 0)) return false;
  Out = static_cast<uint8_t>(v);
  return true;
}

bool TJsonMarshaller::FromJson(const IJsonValue& Value, int32_t& Out) const {
  int64_t v = 0;
  if (!RangedInteger(Value, INT32_MIN, INT32_MAX, v, 0)) return false;
  Out = static_cast<int32_t>(v);
  return true;
}

bool TJsonMarshaller::FromJson(const IJsonValue& Value, std::string& Out) const {
  TJsonKind k = KindOf(Value);
  // A null or absent value has kind stNull here, not object or array, so it converts to the empty
  // string.
  if (k == TJsonKind::stObject || k == TJsonKind::stArray) return false;
  Out = AsString(Value);
  return true;
}

bool TJsonMarshaller::FromJson(const IJsonValue& Value, TColor& Out) const {
  int32_t v = 0;
  if (!FromJson(Value, v)) return false;
  // The int32 range check keeps all 32 bits; the value -1 becomes the colour bits 0xFFFFFFFF.
  Out = TColor(uint32_t(v));
  return true;
}

}  // namespace brivell
