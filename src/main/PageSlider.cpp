/*
 * Builds the page slider panel and maps between track bar positions and image indexes in both
 * reading directions. Positions run from 1 to max, where max is the image count or 1 when the book
 * is empty. Normally image i sits at i + 1; in Japanese mode it sits at max - i, putting image 0
 * at the right end. Moves of the bar made by SetPosition are marked by FFollowing, so
 * TrackBarChanged does not request the page again. User moves and the ">>" button both go to
 * DisplayPage.
 */
#include "main/PageSlider.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "base/ScopeGuard.h"
#include "main/Navigator.h"

namespace brivell {

using enum TCommandId;

TPageSlider::TPageSlider(ISliderHost& Host) : F(Host) {
  FPanel = new QWidget;
  FPanel->setObjectName("SliderPanel");
  FPanel->setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(FPanel);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  FTrackBar = new QSlider(Qt::Horizontal, FPanel);
  FTrackBar->setObjectName("tbSlider");
  // The range stays 1 to 1 until SetPosition takes the maximum from the book.
  FTrackBar->setRange(1, 1);
  FTrackBar->setPageStep(10);
  FTrackBar->setTickPosition(QSlider::NoTicks);
  FEdit = new QLineEdit(FPanel);
  FEdit->setObjectName("edSlider");
  FEdit->setFixedWidth(kEditWidth);
  FGo = new QToolButton(FPanel);
  FGo->setObjectName("sbSlider");
  FGo->setText(QStringLiteral(">>"));
  FGo->setAutoRaise(true);
  FGo->setFixedHeight(kHeight);
  row->addWidget(FTrackBar, 1);
  row->addWidget(FEdit);
  row->addWidget(FGo);
  FPanel->hide();

  connect(FTrackBar, &QSlider::valueChanged, this, [this](int v) { TrackBarChanged(v); });
  connect(FGo, &QToolButton::clicked, this, [this]() { GoClicked(); });
}

bool TPageSlider::PanelVisible() const {
  return !FPanel->isHidden();
}

bool TPageSlider::Japanese() {
  return F.Command(acJapaneseMode).Checked;
}

void TPageSlider::SetPosition(int Index) {
  // While FFollowing is set, the valueChanged signals raised by setMaximum and setValue are
  // ignored by TrackBarChanged.
  TFlagScope following{FFollowing};
  FTrackBar->setMaximum(std::max(1, F.Book().ImageCount()));
  const int max = FTrackBar->maximum();
  // With 10 images and index 2: value 3 normally, 10 - 2 = 8 in Japanese mode.
  FTrackBar->setValue(Japanese() ? max - Index : Index + 1);
  FEdit->setText(QString::number(Index + 1));
}

void TPageSlider::ShowPanel(bool Checked) {
  FPanel->setVisible(Checked);
  // Showing or hiding the panel changes the room left for the page, so the spread is drawn again.
  if (F.Navigator().HasCurrentPage()) F.Navigator().Redisplay();
  // Without a current image the panel shows page 1.
  if (Checked) SetPosition(std::max(0, F.Book().CurrentImage()));
}

void TPageSlider::PageShown(int Index) {
  if (PanelVisible()) SetPosition(Index);
}

void TPageSlider::TrackBarChanged(int Position) {
  // Changes during DisplayPage are ignored, so a bar moved by the page being shown does not start
  // another display.
  if (FFollowing || F.Navigator().State().FDisplayingPage) return;
  // Inverts SetPosition: with max 10, position 8 in Japanese mode gives image 2.
  const int index = Japanese() ? FTrackBar->maximum() - Position : Position - 1;
  F.Navigator().DisplayPage(index, true);
}

void TPageSlider::GoClicked() {
  bool ok = false;
  // toInt fails on empty or non-numeric text, and then nothing happens.
  const int n = FEdit->text().trimmed().toInt(&ok);
  // DisplayPage ignores numbers outside the book.
  if (ok) F.Navigator().DisplayPage(n - 1, true);
}

}  // namespace brivell
