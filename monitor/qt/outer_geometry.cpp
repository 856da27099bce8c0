/*
 * Holds a window's size, frame included, at a given value through an event filter that the window
 * owns as its child.
 */
#include "outer_geometry.h"

#include <QEvent>
#include <QObject>

namespace wiremon {
namespace {

// Watches the window's events and shrinks its client area by the frame once the frame is known.
class OuterSizeKeeper final : public QObject {
 public:
  OuterSizeKeeper(QWidget& window, QSize outer) : QObject(&window), window_(window), outer_(outer) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_) {
      switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
          Fit();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

  void Fit() {
    // With an outer size of 300 by 200 and a frame of 8 by 30, the client area becomes 292 by 170.
    const QSize frame = window_.frameGeometry().size() - window_.size();
    if (frame == frame_) return;
    // Stored before the resize, whose own Resize event can lead back into Fit and must find the
    // frame unchanged there.
    frame_ = frame;
    window_.resize(outer_ - frame);
  }

 private:
  QWidget& window_;
  const QSize outer_;
  QSize frame_{0, 0};
};

}  // namespace

void PlaceByOuterGeometry(QWidget& window, const QRect& outer) {
  window.move(outer.topLeft());
  window.resize(outer.size());
  auto* const keeper = new OuterSizeKeeper(window, outer.size());
  window.installEventFilter(keeper);
}

}  // namespace wiremon
