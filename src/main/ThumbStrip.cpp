/*
 * Shows the book's images as a scrollable grid of numbered thumbnails in a pane docked beside the
 * page view. TImageSlider is a plain view: it paints its layer list and turns clicks, wheel
 * notches, resizes and one-finger pans into callbacks. TThumbStrip builds the splitter, pane, view
 * and scroll bar in Dock, which must run before the other methods do any work. It wires those
 * callbacks so that a click displays a page and the wheel, keys and pans move the scroll bar. Each
 * scroll bar value change lays every layer out again from its index, the column count and the
 * scroll value. GenerateThumbnails keeps a few worker jobs in flight and spins the event loop
 * until each one, in book order, is done, failed or dropped.
 */
#include "main/ThumbStrip.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>

#include "base/ScopeGuard.h"
#include "config/Config.h"
#include "main/ImageViewer.h"
#include "main/Navigator.h"
#include "main/PointerShapes.h"
#include "main/SpreadDisplay.h"

namespace brivell {

using enum TCommandId;

namespace {

// TColor keeps red in its lowest byte, green in the next and blue in the third; alpha is not read.
QColor ToQColor(TColor C) {
  const auto v = static_cast<uint32_t>(C);
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Touch movement below this many pixels is a tap on a thumbnail, not a pan.
constexpr int kTapSlop = 8;

}  // namespace

// The layer's cell position, rounded to whole pixels, plus the image's offset inside the cell. The
// rectangle is as large as the layer image, so hit tests and repaints cover only its drawn pixels.
QRect TThumbLayer::Bounds() const {
  return QRect(
      QPoint(int(std::lround(Place.Left)) + Offset.x(), int(std::lround(Place.Top)) + Offset.y()),
      Image.size());
}

// --- TImageSlider ---

TImageSlider::TImageSlider(QWidget* Parent) : QWidget(Parent) {
  setObjectName("ImageSlider");
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_AcceptTouchEvents);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int TImageSlider::LayerAt(QPoint Pos) const {
  // The first layer in vector order whose bounds hold the point wins.
  for (size_t i = 0; i < FLayers.size(); ++i)
    if (FLayers[i].Bounds().contains(Pos)) return int(i);
  return -1;
}

void TImageSlider::SetBackColor(TColor Color) {
  // Setting the same colour again does not repaint.
  if (Color == FBackColor) return;
  FBackColor = Color;
  update();
}

TColor TImageSlider::BackColor() const {
  return FBackColor;
}

void TImageSlider::paintEvent(QPaintEvent* Event) {
  QPainter p(this);
  const QRect area = Event->rect();
  // WA_OpaquePaintEvent means Qt does not clear the widget, so the dirty rectangle is filled
  // before any layer is drawn.
  p.fillRect(area, ToQColor(FBackColor));
  for (const TThumbLayer& layer : FLayers) {
    const QRect r = layer.Bounds();
    if (r.intersects(area)) p.drawImage(r.topLeft(), layer.Image);
  }
}

void TImageSlider::mouseMoveEvent(QMouseEvent* Event) {
  if (LayerAt(Event->position().toPoint()) >= 0)
    setCursor(PointerCursor(TPointerShape::crHand3));
  else
    unsetCursor();
  QWidget::mouseMoveEvent(Event);
}

void TImageSlider::mouseReleaseEvent(QMouseEvent* Event) {
  const int i = LayerAt(Event->position().toPoint());
  // Only a left release over a layer is taken, and only when a click handler is set; any other
  // release goes to QWidget.
  if (Event->button() == Qt::LeftButton && i >= 0 && OnClick) {
    OnClick(FLayers[size_t(i)].Tag);
    return;
  }
  QWidget::mouseReleaseEvent(Event);
}

void TImageSlider::wheelEvent(QWheelEvent* Event) {
  // Qt reports 120 per wheel notch, so one notch toward the user gives -120 and Step(1). Touchpad
  // deltas under 120 round to 0 and are ignored, yet the event is still accepted.
  const int notches = -Event->angleDelta().y() / 120;
  if (notches != 0 && OnWheel) OnWheel(notches);
  Event->accept();
}

void TImageSlider::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (OnResized) OnResized();
}

void TImageSlider::enterEvent(QEnterEvent* Event) {
  // The focus lets ScrollKey see the scroll keys while the pointer is over the strip.
  setFocus();
  QWidget::enterEvent(Event);
}

bool TImageSlider::event(QEvent* Event) {
  switch (Event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* t = static_cast<QTouchEvent*>(Event);
      // Gestures with more than one finger are accepted and dropped, so they neither pan nor tap.
      if (t->points().size() != 1) {
        Event->accept();
        return true;
      }
      const QPoint pos = t->points().front().position().toPoint();
      if (Event->type() == QEvent::TouchBegin) {
        FTouchStart = pos;
        FTouchMoved = false;
        if (OnPan) OnPan(true, pos.y());
      } else {
        // The flag is never cleared before the next TouchBegin, so a gesture that went past the
        // slop stays a pan. A finger that drifts out 10 pixels and comes back does not tap.
        if ((pos - FTouchStart).manhattanLength() > kTapSlop) FTouchMoved = true;
        if (FTouchMoved && OnPan) OnPan(false, pos.y());
        // A tap is a touch that never moved: it clicks the layer under the lift point, just as the
        // mouse does.
        if (Event->type() == QEvent::TouchEnd && !FTouchMoved) {
          const int i = LayerAt(pos);
          if (i >= 0 && OnClick) OnClick(FLayers[size_t(i)].Tag);
        }
      }
      Event->accept();
      return true;
    }
    default:
      return QWidget::event(Event);
  }
}

// --- TThumbStrip ---

TThumbStrip::TThumbStrip(IThumbHost& Host) : F(Host) {
  try {
    // The stored width is kept at 1 pixel or more.
    FThumSlideWidth = std::max(1, int(F.Settings().getOption(opt::thumbviewsize)));
  } catch (const std::exception&) {
    // An unreadable width keeps the default.
  }
}

TThumbStrip::~TThumbStrip() = default;

QWidget* TThumbStrip::Dock(QWidget* PageView) {
  FSplitter = new QSplitter(Qt::Horizontal);
  FSplitter->setObjectName("ThumbSplitter");
  // The splitter and pane sizes here match the constants SetStripWidth uses in its arithmetic.
  FSplitter->setHandleWidth(kSplitterWidth);
  // The pane cannot be dragged down to nothing. Its minimum width leaves room for the scroll bar
  // plus one pixel of strip.
  FSplitter->setChildrenCollapsible(false);
  FSplitter->setOpaqueResize(true);

  FPane = new QWidget;
  FPane->setObjectName("ThumbPane");
  auto* row = new QHBoxLayout(FPane);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  FStrip = new TImageSlider(FPane);
  FScrollBar = new QScrollBar(Qt::Vertical, FPane);
  FScrollBar->setObjectName("ThumbScrollBar");
  FScrollBar->setFixedWidth(kScrollBarWidth);
  FScrollBar->setSingleStep(kThumbCellHeight);
  FScrollBar->setPageStep(kThumbCellHeight);
  FScrollBar->setRange(0, 0);
  FScrollBar->installEventFilter(this);
  row->addWidget(FStrip, 1);
  row->addWidget(FScrollBar);
  FPane->setMinimumWidth(kScrollBarWidth + 1);

  FSplitter->addWidget(FPane);
  FSplitter->addWidget(PageView);
  // Stretch 0 for the pane and 1 for the page view: when the window is resized, the page view
  // takes the extra width.
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  // The pane starts hidden; ShowStrip shows it.
  FPane->hide();

  FStrip->OnClick = [this](int Tag) { F.Navigator().DisplayPage(Tag, false); };
  FStrip->OnWheel = [this](int Notches) { Step(Notches); };
  FStrip->OnResized = [this]() { StripResized(); };
  FStrip->OnPan = [this](bool Begin, int Y) {
    if (Begin) {
      // The pan's starting finger y and scroll value are kept on the view, and each move scrolls
      // relative to them.
      FStrip->FStart = Y;
      FStrip->FPos = FScrollBar->value();
      return;
    }
    // The new value is the start value plus the finger's upward travel, clamped. Start value 300
    // with the finger from y 400 to 350 gives 350.
    FScrollBar->setValue(
        std::clamp(FStrip->FPos + FStrip->FStart - Y, 0, std::max(0, FScrollBar->maximum())));
  };
  // Any value change, whether from the user, Step, a pan or CenterThumbnail, moves all the layers.
  connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int) { LayoutThumbnails(); });
  return FSplitter;
}

bool TThumbStrip::eventFilter(QObject* Watched, QEvent* Event) {
  // The pointer entering the scroll bar gives the strip the keyboard focus as well.
  if (Watched == FScrollBar && Event->type() == QEvent::Enter) FStrip->setFocus();
  return QObject::eventFilter(Watched, Event);
}

bool TThumbStrip::StripVisible() const {
  return FPane && !FPane->isHidden();
}

void TThumbStrip::SetStripWidth(int Width) {
  if (!FSplitter) return;
  // The pane holds the strip plus the scroll bar. With Width 220 and a 1000-pixel splitter, the
  // sizes are {237, 758}. A splitter narrower than 243 is treated as 243, so the page view keeps
  // at least 1 pixel.
  const int pane = std::max(1, Width) + kScrollBarWidth;
  const int total = std::max(FSplitter->width(), pane + kSplitterWidth + 1);
  FSplitter->setSizes({pane, std::max(1, total - pane - kSplitterWidth)});
}

void TThumbStrip::ShowStrip(bool Checked) {
  if (!FPane) return;
  if (Checked) {
    SyncBackColor();
    // Sizes the splitter gives the pane on its way to the stored width are not the user's.
    TFlagScope placing{FPlacing};
    // Showing the pane resizes the strip. StripResized then sees FPlacing and does not store those
    // widths.
    FPane->show();
    SetStripWidth(FThumSlideWidth);
  } else {
    FPane->hide();
  }
  // The page view has become narrower or wider, so the current page is drawn again for its new
  // width.
  if (F.Navigator().HasCurrentPage()) F.Navigator().Redisplay();
  // Existing layers are reused. A strip is generated only the first time it is shown with none.
  if (Checked && FStrip->Layers().empty()) GenerateThumbnails();
}

void TThumbStrip::GenerateIfVisible() {
  if (StripVisible()) GenerateThumbnails();
}

int TThumbStrip::LayerCount() const {
  return FStrip ? int(FStrip->Layers().size()) : 0;
}

void TThumbStrip::Clear() {
  if (!FStrip) return;
  FStrip->Layers().clear();
  // Releases the vector's memory as well as its elements.
  FStrip->Layers().shrink_to_fit();
  FStrip->update();
}

void TThumbStrip::UpdateScrollRange() {
  // The book's image count is used as well, so the range covers every cell before generation has
  // made its layers.
  const int n = std::max(F.Book().ImageCount(), LayerCount());
  const int range = ThumbScrollRange(n, ThumbColumns(FStrip->width()), FStrip->height());
  // The page step is one row, so the handle's share of the groove follows the rows shown.
  FScrollBar->setRange(0, std::max(0, range));
}

QImage TThumbStrip::LayerImage(int Image, const TThumbnail& Thumb, QPoint& Offset) const {
  QFont font = FStrip->font();
  font.setPointSize(14);
  const QFontMetrics metrics(font);
  const QRect pic(Thumb.Rect.Left, Thumb.Rect.Top, Thumb.Rect.Width(), Thumb.Rect.Height());
  // The label box: as wide as "00000", as tall as the text, centred on the picture and
  // resting on its bottom edge.
  const int lw = metrics.horizontalAdvance(QStringLiteral("00000"));
  const int lh = metrics.height();
  // Example: with a 60-pixel-wide label, a 200 x 280 picture at (0, 0) gives a label from x 70 to
  // 130 whose bottom edge is y 280.
  const QRect label(pic.left() + (pic.width() - lw) / 2, pic.top() + pic.height() - lh, lw, lh);
  const QRect cell(0, 0, kThumbWidth, kThumbHeight);
  // With no picture, the image is only the label. Both are clipped to the cell, and Offset tells
  // where the image sits in it.
  const QRect bounds = (pic.isEmpty() ? label : pic.united(label)).intersected(cell);
  Offset = bounds.topLeft();
  QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.translate(-bounds.topLeft());
  if (!Thumb.Picture.Empty()) {
    // Opaque pixels: straight and premultiplied alpha are the same words.
    const QImage picture(reinterpret_cast<const uchar*>(Thumb.Picture.Bits()),
                         Thumb.Picture.Width(), Thumb.Picture.Height(), QImage::Format_ARGB32);
    p.drawImage(pic.topLeft(), picture);
  }
  // Source mode writes the translucent box over the picture instead of blending with it, so the
  // box keeps exactly its own alpha.
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.fillRect(label, QColor(0, 0, 0, 0xAA));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  p.setFont(font);
  p.setPen(Qt::white);
  // Numbers start at 1: image 0 is labelled "1".
  p.drawText(label, Qt::AlignCenter, QString::number(Image + 1));
  return image;
}

void TThumbStrip::AddLayer(int Image, TThumbnail Thumb, int GridIndex) {
  TThumbLayer layer;
  layer.Tag = Image;
  layer.Image = LayerImage(Image, Thumb, layer.Offset);
  // The layer is placed for the current scroll value. The bounds repaint draws only the new layer,
  // not the whole strip.
  layer.Place = ThumbPlace(GridIndex, ThumbColumns(FStrip->width()), FScrollBar->value());
  FStrip->Layers().push_back(std::move(layer));
  FStrip->update(FStrip->Layers().back().Bounds());
}

void TThumbStrip::GenerateThumbnails() {
  // A call that arrives while a generation runs returns at once, including one made from the
  // processEvents call below.
  if (FThumbsLoading || !FStrip) return;
  TFlagScope busy{FThumbsLoading};
  F.SetGeneratingThumbnails(true);
  const TScopeExit done([this]() { F.SetGeneratingThumbnails(false); });
  IBookPipeline& book = F.Book();
  const int n = book.ImageCount();
  // An empty book returns here before Clear, so the existing layers remain.
  if (n <= 0) return;

  Clear();
  FScrollBar->setValue(0);
  UpdateScrollRange();
  ILoadDriver& driver = F.Driver();
  driver.ThumbnailProgress(true, n);

  // A finished or dropped job wakes the event loop, which waits for it below. The
  // dispatcher's wake-up is thread-safe and posts nothing, so no object made on a worker is
  // freed on this thread.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  auto wake = [dispatcher]() {
    if (dispatcher) dispatcher->wakeUp();
  };
  std::deque<std::shared_ptr<TThumbnailJob>> jobs;
  auto request = [&](int Image) {
    auto job = std::make_shared<TThumbnailJob>(Image);
    job->Wake = wake;
    book.RequestThumbnail(job);
    return job;
  };
  int next = 0;
  for (int i = 0; i < n; ++i) {
    if (F.Closing()) return;
    // The book cannot be replaced while generation runs; a shorter one ends it all the same.
    if (i >= book.ImageCount()) break;
    while (next < n && next < i + kAhead) jobs.push_back(request(next++));
    TThumbnailJob::TState state;
    for (;;) {
      state = jobs.front()->State();
      // A dropped job is asked for again, so each image ends up done or failed, never lost.
      if (state == TThumbnailJob::jsDropped) {
        if (i >= book.ImageCount()) break;
        // Queued work was dropped (a page turn chose a new cache window): ask again for
        // every dropped job, in order.
        for (auto& job : jobs)
          if (job->State() == TThumbnailJob::jsDropped) job = request(job->Image());
        continue;
      }
      // Done or failed ends the wait. Only done adds a layer below; a failed image leaves no layer
      // but still advances the progress count.
      if (state != TThumbnailJob::jsQueued) break;
      if (F.Closing()) return;
      // This blocks until an event or the job's wake arrives, and it keeps the window responsive.
      // The closing checks around it make a window close stop generation early.
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    const std::shared_ptr<TThumbnailJob> job = jobs.front();
    jobs.pop_front();
    if (F.Closing()) return;
    if (state == TThumbnailJob::jsDone) AddLayer(i, job->TakeResult(), i);
    driver.ThumbnailProgress(false, i + 1);
  }
}

void TThumbStrip::LayoutThumbnails() {
  if (!FStrip) return;
  const int columns = ThumbColumns(FStrip->width());
  const int pos = FScrollBar->value();
  auto& layers = FStrip->Layers();
  // Each layer is placed from its position in the vector, not from its Tag.
  for (size_t k = 0; k < layers.size(); ++k) layers[k].Place = ThumbPlace(int(k), columns, pos);
  SyncBackColor();
  FStrip->update();
}

void TThumbStrip::SyncBackColor() {
  const TColor color = F.View().BackColor();
  // The style sheet is still set on the first call even when the colour matches the default,
  // because it starts out empty.
  if (color == FStrip->BackColor() && !FSplitter->styleSheet().isEmpty()) return;
  FStrip->SetBackColor(color);
  // The splitter between the strip and the page view is coloured like the background.
  FSplitter->setStyleSheet(
      QStringLiteral("QSplitter::handle { background-color: %1; }").arg(ToQColor(color).name()));
}

void TThumbStrip::CenterThumbnail() {
  if (!FStrip || !F.Command(acThumbSlider).Checked) return;
  const int current = F.Book().CurrentImage();
  // No scrolling happens when the current image has no layer yet.
  if (current < 0 || current >= LayerCount()) return;
  FScrollBar->setValue(ThumbCenterPos(current, ThumbColumns(FStrip->width()), FStrip->height()));
}

void TThumbStrip::StripResized() {
  UpdateScrollRange();
  const int width = FStrip->width();
  // Only a width change made by the user while the pane is shown is stored. Layout and
  // programmatic sizing just lay the layers out again.
  if (width == FThumSlideWidth || FPlacing || FPane->isHidden()) {
    LayoutThumbnails();
    return;
  }
  // The page view keeps its scroll position while it is drawn again for its new width.
  F.View().FDontScroll = true;
  // The page view's redraw is held back now and ended by a posted call, so it is drawn once for
  // its final width.
  F.Display().BeginDisplayUpdate();
  LayoutThumbnails();
  F.PostEndUpdate();
  FThumSlideWidth = width;
  try {
    F.Settings().setOption(opt::thumbviewsize, int32_t(width));
  } catch (const std::exception&) {
    // The width is kept for this session when the store cannot take it.
  }
}

void TThumbStrip::Step(int Rows) {
  // QScrollBar clamps the value to its range, so stepping past either end stops at the end.
  FScrollBar->setValue(FScrollBar->value() + Rows * kThumbCellHeight);
}

bool TThumbStrip::ScrollKey(QObject* Watched, const TCommand* Matched) {
  // The key reaches the strip only while it has the focus.
  if (!FStrip || Watched != FStrip || !Matched) return false;
  // Commands are matched by identity: Matched must be the very object that Command returns.
  if (Matched == &F.Command(actScrollUp)) {
    Step(-1);
    return true;
  }
  if (Matched == &F.Command(actScrollDown)) {
    Step(1);
    return true;
  }
  return false;
}

}  // namespace brivell
