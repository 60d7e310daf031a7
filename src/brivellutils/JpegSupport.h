// libjpeg plumbing shared by the full and the reduced-size JPEG decoders (private to the
// decoders).
//
// libjpeg reports errors through error_exit, which must not return; it longjmps back to the
// function that started the work, which turns it into EInvalidGraphic. No object with a
// destructor may live between a setjmp and the library calls that may jump to it.
#pragma once

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace brivell::codec {

// Progressive files can repeat scans without end; every scan redoes the whole image, so a
// few kilobytes can cost hours. Real encoders write fewer than 20.
constexpr int kMaxJpegScans = 1000;

struct TJpegError {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

[[noreturn]] inline void JpegErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TJpegError*>(cinfo->err)->Jump, 1);
}

inline void JpegSilent(j_common_ptr) {}

inline void InitJpegError(TJpegError& err) {
  jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = JpegErrorExit;
  err.Mgr.output_message = JpegSilent;
}

inline void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) JpegErrorExit(cinfo);
  }
}

// Owns a decompressor for the scope of one decode.
struct TDecompressor {
  jpeg_decompress_struct Info{};
  jpeg_progress_mgr Progress{};
  bool Created = false;
  ~TDecompressor() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

}  // namespace brivell::codec
