// Bitmap resources of the test programs (resources.rc).
#pragma once

constexpr WORD kNormalBitmap = 201;   // 10 x 6, red
constexpr WORD kPressedBitmap = 202;  // 10 x 6, blue
constexpr WORD kIndexedBitmap = 203;  // 4 x 4, 8 bits, entry i = (i, 255 - i, 7), pixel (x, y) = entry 4y + x
constexpr WORD kGreenBitmap = 204;    // 3 x 3, green
