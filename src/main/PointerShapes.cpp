#include "main/PointerShapes.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

namespace brivell {

namespace {

const QColor kInk(20, 20, 20);
const QColor kPaper(250, 250, 250);

QPixmap Canvas() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  return pm;
}

// An open or closed hand: the palm and the fingers outlined for any background.
QCursor Hand(bool Closed) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  const double top = Closed ? 10 : 4;
  const double len = Closed ? 6 : 12;
  for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(8 + i * 4, top, 4, len + 4), 2, 2);
  // Thumb at the left, across the palm when closed.
  if (Closed)
    p.drawRoundedRect(QRectF(5, 15, 8, 4), 2, 2);
  else
    p.drawRoundedRect(QRectF(3, 13, 4, 9), 2, 2);
  p.drawRoundedRect(QRectF(6, 15, 18, 12), 4, 4);
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(8.6, 14, 14.8, 3));
  return QCursor(pm, 15, 15);
}

// A hand pointing up with its index finger: the hot spot is the finger's tip.
QCursor PointingHand() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(10, 1, 5, 17), 2.5, 2.5);
  for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(15 + i * 4, 10, 4, 9), 2, 2);
  p.drawRoundedRect(QRectF(5, 14, 5, 8), 2, 2);
  p.drawRoundedRect(QRectF(8, 16, 19, 12), 4, 4);
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(10.6, 15, 15.8, 3));
  return QCursor(pm, 12, 1);
}

// The auto-scroll circle with the centre dot and an arrow towards Digit's direction (none
// for 5, which shows the four small arrows of "no direction yet").
void DrawWheel(QPainter& p, int Digit) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(QColor(250, 250, 250, 200));
  p.drawEllipse(QRectF(4, 4, 24, 24));
  p.setBrush(kInk);
  p.drawEllipse(QRectF(14, 14, 4, 4));
  auto arrow = [&p](double DX, double DY, double Size) {
    const double n = std::hypot(DX, DY);
    const double ux = DX / n, uy = DY / n;
    const QPointF tip(16 + ux * 11, 16 + uy * 11);
    const QPointF base(16 + ux * (11 - Size), 16 + uy * (11 - Size));
    const QPointF side(-uy * Size * 0.7, ux * Size * 0.7);
    p.drawPolygon(QPolygonF({tip, base + side, base - side}));
  };
  if (Digit == 5) {
    for (auto [dx, dy] : std::array<std::pair<int, int>, 4>{{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}})
      arrow(dx, dy, 4);
    return;
  }
  const int dx = (Digit - 1) % 3 - 1;
  const int dy = (Digit - 1) / 3 - 1;
  arrow(dx, dy, 7);
}

QCursor Wheel(int Digit) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  DrawWheel(p, Digit);
  return QCursor(pm, 16, 16);
}

QCursor Spot() {
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kPaper, 1.5));
  p.setBrush(kInk);
  p.drawEllipse(QRectF(2, 2, 8, 8));
  return QCursor(pm, 6, 6);
}

QCursor Blank() {
  return QCursor(Qt::BlankCursor);
}

// QImage (ARGB32, straight alpha) to a bitmap of the same words.
TBitmap32 ToBitmap(const QImage& Image) {
  const QImage img = Image.convertToFormat(QImage::Format_ARGB32);
  TBitmap32 b(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(b.ScanLine(y), img.constScanLine(y), size_t(img.width()) * 4);
  return b;
}

// A side tab: a rounded flap against its edge with a chevron pointing away from the page.
TBitmap32 Tab(bool Left, bool Pressed) {
  constexpr int W = 28, H = 72;
  QImage img(W, H, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 255, 255, 220), 1.5));
  p.setBrush(Pressed ? QColor(40, 90, 170, 230) : QColor(30, 30, 30, 190));
  // Flat against the view's edge, rounded towards the page.
  QPainterPath flap;
  flap.addRoundedRect(QRectF(Left ? -10 : 1, 1, W + 9, H - 2), 10, 10);
  p.drawPath(flap);
  p.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const double cx = W / 2.0, cy = H / 2.0;
  const double d = Left ? -1 : 1;
  p.drawPolyline(QPolygonF({{cx - d * 4, cy - 9}, {cx + d * 5, cy}, {cx - d * 4, cy + 9}}));
  p.end();
  return ToBitmap(img);
}

TBitmap32 Marker() {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  DrawWheel(p, 5);
  p.end();
  return ToBitmap(img);
}

}  // namespace

TPointerShape WheelShape(int Digit) {
  return TPointerShape(int(TPointerShape::crWheel1) - (Digit - 1));
}

const QCursor& PointerCursor(TPointerShape Shape) {
  static std::map<TPointerShape, QCursor> cursors;
  auto it = cursors.find(Shape);
  if (it != cursors.end()) return it->second;
  QCursor c;
  const int n = int(Shape);
  if (Shape == TPointerShape::crHand1)
    c = Hand(false);
  else if (Shape == TPointerShape::crHand2)
    c = Hand(true);
  else if (Shape == TPointerShape::crHand3)
    c = PointingHand();
  else if (Shape == TPointerShape::crSpot)
    c = Spot();
  else if (Shape == TPointerShape::crNone)
    c = Blank();
  else if (n <= int(TPointerShape::crWheel1) && n >= int(TPointerShape::crWheel9))
    c = Wheel(int(TPointerShape::crWheel1) - n + 1);
  else
    c = QCursor(Qt::ArrowCursor);
  return cursors.emplace(Shape, c).first->second;
}

const TBitmap32& LayerImage(TLayerImage Index) {
  static const std::array<TBitmap32, 5> images{Marker(), Tab(true, false), Tab(false, false),
                                               Tab(false, true), Tab(true, true)};
  return images[size_t(Index)];
}

}  // namespace brivell
