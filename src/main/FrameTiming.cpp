#include "main/FrameTiming.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "main/Commands.h"
#include "main/ImageViewer.h"
#include "main/ReaderCore.h"

namespace brivell {

int32_t TFrameTiming::RequestedFrames() {
  const char* value = std::getenv("BRIVELL_FRAME_TIMES");
  if (!value || !*value) return 0;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return *end == '\0' && n >= 1 && n <= 1000 ? int32_t(n) : 0;
}

TFrameTiming::TFrameTiming(int32_t Frames, TImageViewer& View, IBookPipeline& Book,
                           TCommand& NextPage)
    : FFrames(Frames), FBook(Book), FNextPage(NextPage) {
  View.OnPagePainted = [this] { Painted(); };
}

void TFrameTiming::Painted() {
  const int32_t image = FBook.CurrentImage();
  if (image < 0 || image == FLastImage) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  FLastImage = image;
  ++FSeen;
  std::fprintf(stderr, "brivell: frame %d image %d at %lld.%09ld\n", FSeen, image,
               static_cast<long long>(now.tv_sec), now.tv_nsec);
  std::fflush(stderr);
  if (FSeen >= FFrames) std::_Exit(0);
  // After the paint has returned, as a key press would come.
  QTimer::singleShot(0, [this] { Turn(); });
}

void TFrameTiming::Turn() {
  // Refused while the next page cannot be shown yet: asked again, as a user presses again.
  if (!FNextPage.Execute()) QTimer::singleShot(2, [this] { Turn(); });
}

}  // namespace brivell
