/*
 * Watches a form's Qt widget for drag and drop events and passes local file paths to two
 * callbacks. While files are dragged over the form the accept callback decides whether a drop is
 * possible; the drop itself goes to the other callback without asking again. Events without local
 * files continue on Qt's normal way.
 */
#include "platform/fmx/zefFmx.Drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include "platform/fmx/zefFmx.Forms.h"

namespace {
// URLs that are not local files are skipped, so a mixed drag yields just its files. An empty
// result tells the filter to leave the event alone.
std::vector<std::string> LocalFiles(const QMimeData* AData) {
  std::vector<std::string> out;
  if (!AData || !AData->hasUrls()) return out;
  for (const QUrl& u : AData->urls())
    if (u.isLocalFile()) out.push_back(u.toLocalFile().toStdString());
  return out;
}

class TFmxDropFilter : public QObject {
 public:
  TFmxDropFilter(QObject* AParent, TFmxDropAccept AAccept, TFmxDropFiles ADrop)
      : QObject(AParent), FAccept(std::move(AAccept)), FDrop(std::move(ADrop)) {}

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    switch (AEvent->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // Qt's enter and move events both derive from QDropEvent, so one cast serves the two
        // cases.
        auto* e = static_cast<QDropEvent*>(AEvent);
        const auto files = LocalFiles(e->mimeData());
        if (files.empty()) break;
        if (FAccept && FAccept(files)) {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        } else {
          e->ignore();
        }
        // A refused drag is consumed too, which keeps the widget's own handling from accepting it
        // after all.
        return true;
      }
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(AEvent);
        const auto files = LocalFiles(e->mimeData());
        if (files.empty()) break;
        e->setDropAction(Qt::CopyAction);
        e->accept();
        if (FDrop) FDrop(files);
        return true;
      }
      default:
        break;
    }
    return QObject::eventFilter(AWatched, AEvent);
  }

 private:
  TFmxDropAccept FAccept;
  TFmxDropFiles FDrop;
};
}  // namespace

void FmxInstallFileDrop(TCommonCustomForm* AForm, TFmxDropAccept AAccept, TFmxDropFiles ADrop) {
  QWidget* w = AForm->Widget();
  w->setAcceptDrops(true);
  // The filter is a child of the window and goes with it.
  w->installEventFilter(new TFmxDropFilter(w, std::move(AAccept), std::move(ADrop)));
}
