#pragma once

#include <QWidget>

class QMenu;
class TEqnGraph;

// The docked view that draws the equation at the caret of the active document.
class TEquationViewerFrame : public QWidget {
    Q_OBJECT

  public:
    explicit TEquationViewerFrame(QWidget* Parent = nullptr);

    TEqnGraph* EqnGraph;
    // Its commands are the editor frame's, which fills it.
    QMenu* EqnGraphPopupMenu;
};
