#pragma once
// The thumbnailer program's input and output: the path of a file manager's INPUT argument and
// the PNG file it reads back. Used by the program's single thread.

#include <string>

#include "brivellutils/Bitmap32.h"
#include "thumbnailer/CBThumb.h"

namespace brivell::thumb {

// The local path of INPUT: a plain path as given, or a "file://" URI (host empty or
// "localhost") with its %XX escapes decoded. False for other URIs and bad escapes.
bool InputPath(const std::string& Input, std::string& Path);

// Encodes Bitmap as PNG into Output: written to a temporary file beside it and renamed into
// place, so that no reader ever sees a partial file and a failure leaves nothing behind.
// With WTSAT_RGB the alpha channel is dropped (the image counts as opaque). False when the
// bitmap is empty or the file cannot be written.
bool WriteThumbnailPng(const TBitmap32& Bitmap, TThumbAlpha Alpha, const std::string& Output);

// Removes the temporary file of a write in progress. Async-signal-safe: for the watchdog.
void RemovePendingOutput();

}  // namespace brivell::thumb
