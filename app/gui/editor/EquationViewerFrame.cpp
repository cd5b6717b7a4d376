/*
 * Sets up a widget wholly filled by one equation graph, whose context menu request opens a popup
 * menu that is created empty here.
 */
#include "EquationViewerFrame.h"

#include "EqnGraph.h"

#include <QMenu>
#include <QVBoxLayout>

TEquationViewerFrame::TEquationViewerFrame(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("EquationViewerFrame"));
    setWindowTitle(QStringLiteral("Equation Viewer"));
    EqnGraph = new TEqnGraph;
    EqnGraph->setObjectName(QStringLiteral("EqnGraph"));
    EqnGraph->SetInvalidBitmap(WarningBitmap());
    EqnGraph->setMinimumHeight(40);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(EqnGraph);
    EqnGraphPopupMenu = new QMenu(this);
    EqnGraphPopupMenu->setObjectName(QStringLiteral("EqnGraphPopupMenu"));
    EqnGraph->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the graph's own coordinates, whereas popup expects screen
    // coordinates, hence the mapping.
    connect(EqnGraph, &QWidget::customContextMenuRequested, this, [this](const QPoint& Position) {
        EqnGraphPopupMenu->popup(EqnGraph->mapToGlobal(Position));
    });
}
