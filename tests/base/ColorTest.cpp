// The two colour forms and the one conversion between them.
#include <gtest/gtest.h>

#include <type_traits>

#include "base/Color.h"

namespace brivell {
namespace {

// Neither form turns into the other without the conversion functions.
static_assert(!std::is_convertible_v<TColor, TColor32>);
static_assert(!std::is_convertible_v<TColor32, TColor>);
static_assert(!std::is_convertible_v<int, TColor>);

TEST(Color, ConversionTable) {
  struct TCase {
    const char* Name;
    TColor Window;    // 0x00BBGGRR
    TColor32 Bitmap;  // 0xAARRGGBB
  } cases[] = {
      {"black", TColor{0x000000}, 0xFF000000u},
      {"white", TColor{0xFFFFFF}, 0xFFFFFFFFu},
      {"red", TColor{0x0000FF}, 0xFFFF0000u},
      {"green", TColor{0x00FF00}, 0xFF00FF00u},
      {"blue", TColor{0xFF0000}, 0xFF0000FFu},
      {"default background", TColor{0x464646}, 0xFF464646u},
      {"mixed", TColor{0x302010}, 0xFF102030u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Color32Of(c.Window), c.Bitmap);
    EXPECT_EQ(ColorOf(c.Bitmap), c.Window);
    EXPECT_EQ(ColorOf(Color32Of(c.Window)), c.Window);
  }
}

TEST(Color, AlphaAndTheUnusedByte) {
  EXPECT_EQ(Color32Of(TColor{0x336699}, 0), 0x00996633u);
  EXPECT_EQ(Color32Of(TColor{0x336699}, 0x80), 0x80996633u);
  // The bitmap's alpha is not part of the window form.
  EXPECT_EQ(ColorOf(0x12996633u), TColor{0x336699});
  // A stored option's top byte (0x00 in the window form) does not leak into the alpha.
  EXPECT_EQ(Color32Of(TColor{0xAB336699}), 0xFF996633u);
  EXPECT_EQ(ColorValue(TColor{0x464646}), 0x464646u);
}

}  // namespace
}  // namespace brivell
