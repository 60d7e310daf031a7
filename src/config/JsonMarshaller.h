#pragma once
// TJsonMarshaller: converts the typed option values of the settings store to and from JSON
// values. Boolean is bool, Byte uint8_t, Integer int32_t, TColor (stored as the int32_t of
// its bits), string std::string.

#include <cstdint>
#include <string>

#include "base/Color.h"
#include "config/JsonValue.h"

namespace brivell {

class TJsonMarshaller {
 public:
  IJsonValue ToJson(bool Value) const { return JsonBool(Value); }
  IJsonValue ToJson(uint8_t Value) const { return JsonInt(Value); }
  IJsonValue ToJson(int32_t Value) const { return JsonInt(Value); }
  IJsonValue ToJson(TColor Value) const { return JsonInt(int32_t(ColorValue(Value))); }
  IJsonValue ToJson(const std::string& Value) const { return JsonString(Value); }

  // Each returns false and leaves Out unchanged when Value does not convert:
  // Boolean takes a boolean or an integer (non-zero is true); Byte and Integer take a
  // boolean or an integer within their range; both also take a string whose text parses as
  // JSON to something other than a string, by the same rules. String takes anything but an
  // object or an array (null is "").
  bool FromJson(const IJsonValue& Value, bool& Out) const;
  bool FromJson(const IJsonValue& Value, uint8_t& Out) const;
  bool FromJson(const IJsonValue& Value, int32_t& Out) const;
  // A colour converts as Integer and keeps its 32 bits.
  bool FromJson(const IJsonValue& Value, TColor& Out) const;
  bool FromJson(const IJsonValue& Value, std::string& Out) const;

 private:
  static bool RangedInteger(const IJsonValue& Value, int64_t Lo, int64_t Hi, int64_t& Out,
                            int Depth);
  static bool Boolean(const IJsonValue& Value, bool& Out, int Depth);
};

}  // namespace brivell
