// Texts the second keyboard's character table cannot hold, drawn on the
// computer: rendered with GDI+ over the description folder's
// "Background.bmp" and converted into the keyboard's one-bit picture of 101
// columns by 24 rows (three bands of eight rows, bit 7 the band's top row).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Resources.h"

namespace qk1500 {

constexpr int kTextBitmapColumns = 101, kTextBitmapRows = 24;
constexpr uint64_t kTextBitmapSize = 3 + 3 * kTextBitmapColumns;  // 306
// Pictures larger than this are reduced to fit, their proportions kept.
constexpr int kMaxPictureWidth = 320, kMaxPictureHeight = 230;

// True when the text holds a "?" itself, or converts to the code page
// without one.
bool CanEncode(const std::wstring& text, UINT codePage);

// The size a picture is drawn at: reduced into 320 x 230, never enlarged.
void FitPicture(int width, int height, int* outWidth, int* outHeight);

// The keyboard's bytes of a 32-bit picture: {0, width, height} (their low
// eight bits), then the three bands; a pixel below 0xAFAFAF (as 0x00BBGGRR)
// is dark, one outside the picture clear.
std::vector<uint8_t> ConvertPicture(int width, int height, const uint32_t* argb);

// Renders the text over the picture at `picturePath` into the resource;
// a picture that cannot be read or a drawing that fails leave it empty.
bool RenderTextBitmap(qk::cBaseResource& resource, const std::wstring& picturePath, const std::wstring& text);

}  // namespace qk1500
