/*
 * Builds the reader's icons by name from small vector drawings. Glyphs holds one drawing function
 * per name, each painting on a 16 x 16 grid with shared colours. Render scales that grid to a
 * square pixmap of the asked size and gives each drawing a dark one-unit outline pen. ProjectIcon
 * looks the name up and fills a QIcon with 16, 24 and 32 pixel renderings, or returns a null icon
 * for an unknown name.
 */
#include "main/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <functional>
#include <map>

namespace brivell {

namespace {

using TDraw = std::function<void(QPainter&)>;

// Glyphs on a 16 x 16 grid.
const std::map<std::string, TDraw>& Glyphs() {
  // Static, so the lambdas below, which capture nothing, can still use them; they are built once
  // on the first call.
  static const QColor ink(40, 70, 120), accent(220, 150, 40), paper(250, 250, 245);
  // Built on the first call and kept for the life of the process; each later call returns the same
  // map.
  static const std::map<std::string, TDraw> glyphs = {
      {"open",
       [](QPainter& p) {
         p.setBrush(accent);
         p.drawPolygon(QPolygonF({{1, 4}, {6, 4}, {7, 6}, {15, 6}, {15, 14}, {1, 14}}));
       }},
      {"resume",
       [](QPainter& p) {
         p.setBrush(paper);
         p.drawRect(QRectF(2, 1, 10, 14));
         p.setBrush(accent);
         p.drawPolygon(QPolygonF({{9, 1}, {13, 1}, {13, 8}, {11, 6}, {9, 8}}));
       }},
      {"thumbs",
       [](QPainter& p) {
         p.setBrush(paper);
         for (int x : {1, 6, 11}) p.drawRect(QRectF(x, 4, 4, 8));
       }},
      {"first",
       [](QPainter& p) {
         p.setBrush(ink);
         p.drawRect(QRectF(2, 3, 2, 10));
         p.drawPolygon(QPolygonF({{14, 3}, {5, 8}, {14, 13}}));
       }},
      {"previous",
       [](QPainter& p) {
         p.setBrush(ink);
         p.drawPolygon(QPolygonF({{12, 3}, {3, 8}, {12, 13}}));
       }},
      {"next",
       [](QPainter& p) {
         p.setBrush(ink);
         p.drawPolygon(QPolygonF({{4, 3}, {13, 8}, {4, 13}}));
       }},
      {"last",
       [](QPainter& p) {
         p.setBrush(ink);
         p.drawPolygon(QPolygonF({{2, 3}, {11, 8}, {2, 13}}));
         p.drawRect(QRectF(12, 3, 2, 10));
       }},
      {"fullscreen",
       [](QPainter& p) {
         // Outline only: the frame is drawn with the one-unit pen set in Render.
         p.setBrush(Qt::NoBrush);
         // The half-unit offsets centre the one-unit pen on grid lines, so at 16 pixels the frame
         // covers whole pixels, e.g. 1 to 2 for the left edge.
         p.drawRect(QRectF(1.5, 2.5, 13, 11));
         p.setBrush(ink);
         p.drawPolygon(QPolygonF({{3, 4}, {7, 4}, {3, 8}}));
         p.drawPolygon(QPolygonF({{13, 12}, {9, 12}, {13, 8}}));
       }},
      {"fit",
       [](QPainter& p) {
         p.setBrush(paper);
         p.drawRect(QRectF(4, 1, 8, 14));
         p.setBrush(ink);
         p.drawPolygon(QPolygonF({{8, 3}, {5.5, 6}, {10.5, 6}}));
         p.drawPolygon(QPolygonF({{8, 13}, {5.5, 10}, {10.5, 10}}));
       }},
      {"double",
       [](QPainter& p) {
         p.setBrush(paper);
         p.drawRect(QRectF(1, 2, 7, 12));
         p.drawRect(QRectF(8, 2, 7, 12));
       }},
      {"japanese",
       [](QPainter& p) {
         p.setBrush(paper);
         p.drawRect(QRectF(1, 2, 14, 12));
         p.setBrush(ink);
         p.drawPolygon(QPolygonF({{12, 5}, {4, 8}, {12, 11}}));
       }},
      {"colors",
       [](QPainter& p) {
         p.setBrush(QColor(220, 60, 60));
         p.drawEllipse(QRectF(1, 1, 8, 8));
         p.setBrush(QColor(60, 180, 60));
         p.drawEllipse(QRectF(7, 1, 8, 8));
         p.setBrush(QColor(60, 90, 220));
         p.drawEllipse(QRectF(4, 7, 8, 8));
       }},
      {"save",
       [](QPainter& p) {
         p.setBrush(ink);
         p.drawRect(QRectF(2, 2, 12, 12));
         p.setBrush(paper);
         p.drawRect(QRectF(4, 3, 8, 4));
       }},
      {"clipboard",
       [](QPainter& p) {
         p.setBrush(accent);
         p.drawRect(QRectF(3, 2, 10, 13));
         p.setBrush(paper);
         p.drawRect(QRectF(5, 4, 6, 9));
       }},
      {"print",
       [](QPainter& p) {
         p.setBrush(paper);
         p.drawRect(QRectF(4, 1, 8, 6));
         p.setBrush(ink);
         p.drawRect(QRectF(1, 6, 14, 6));
         p.setBrush(paper);
         p.drawRect(QRectF(4, 10, 8, 5));
       }},
      {"exit",
       [](QPainter& p) {
         // Replaces Render's pen. The width is in grid units and scales with the painter: 2.5
         // units is 5 pixels at size 32.
         p.setPen(QPen(QColor(200, 40, 40), 2.5));
         p.drawLine(QPointF(3, 3), QPointF(13, 13));
         p.drawLine(QPointF(13, 3), QPointF(3, 13));
       }},
  };
  return glyphs;
}

// Draws one glyph at Size pixels. The scale maps the grid onto the pixmap, e.g. Size 24 gives 1.5,
// so grid point 16 lands on pixel 24.
QPixmap Render(const TDraw& Draw, int Size) {
  QPixmap pm(Size, Size);
  // A new QPixmap has undefined contents; the transparent fill keeps uncovered grid cells
  // see-through.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(Size / 16.0, Size / 16.0);
  p.setPen(QPen(QColor(30, 30, 30), 1));
  Draw(p);
  return pm;
}

}  // namespace

QIcon ProjectIcon(const std::string& Name) {
  const auto it = Glyphs().find(Name);
  // Unknown name: no pixmap is rendered.
  if (it == Glyphs().end()) return {};
  QIcon icon;
  // Three sizes, so Qt can pick the closest one for each place the icon appears.
  for (int size : {16, 24, 32}) icon.addPixmap(Render(it->second, size));
  return icon;
}

}  // namespace brivell
