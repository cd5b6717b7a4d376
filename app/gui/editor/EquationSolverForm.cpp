/*
 * Builds a dialog of three stacked graph panels and animates fixed test curves on them. The
 * constructor links the panels in a ring and wires the buttons. Compute clears and prepares each
 * panel, then adds one point per curve at each step, repaints and lets the event loop run. The
 * window stays usable during the animation, so a flag guards against re-entry, and hiding the
 * dialog ends the loop early.
 */
#include "EquationSolverForm.h"

#include "OGLGraphPanel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The panels' colours: sky blue, cream and money green.
const QColor SkyBlue(166, 202, 240);
const QColor Cream(255, 251, 240);
const QColor MoneyGreen(192, 220, 192);

// Owner becomes the parent, so Qt destroys the panel with the dialog. The minimum size keeps a
// panel from collapsing when the layout shrinks.
TOGLGraphPanel* NewPanel(QWidget* Owner, const QString& Name, const QColor& Colour) {
    auto* Panel = new TOGLGraphPanel(Owner);
    Panel->setObjectName(Name);
    Panel->SetColor(Colour);
    Panel->setMinimumSize(200, 80);
    return Panel;
}

} // namespace

TEquationSolverForm::TEquationSolverForm(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("EquationSolverForm"));
    setWindowTitle(QStringLiteral("Equation Solver"));
    OGLGraphPanel3 = NewPanel(this, QStringLiteral("OGLGraphPanel3"), SkyBlue);
    OGLGraphPanel2 = NewPanel(this, QStringLiteral("OGLGraphPanel2"), Cream);
    OGLGraphPanel1 = NewPanel(this, QStringLiteral("OGLGraphPanel1"), MoneyGreen);
    // A ring: each gesture reaches the three.
    OGLGraphPanel1->SetConnectedTo(OGLGraphPanel2);
    OGLGraphPanel2->SetConnectedTo(OGLGraphPanel3);
    OGLGraphPanel3->SetConnectedTo(OGLGraphPanel1);
    ComputeBtn = new QPushButton(QStringLiteral("Compute"));
    ComputeBtn->setObjectName(QStringLiteral("ComputeBtn"));
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(ComputeBtn, &QPushButton::clicked, this, &TEquationSolverForm::Compute);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(ComputeBtn);
    Buttons->addWidget(OKBtn);
    auto* Layout = new QVBoxLayout(this);
    // Stretches of 1, 1 and 2 give the bottom panel about half of the height left above the
    // buttons.
    Layout->addWidget(OGLGraphPanel3, 1);
    Layout->addWidget(OGLGraphPanel2, 1);
    Layout->addWidget(OGLGraphPanel1, 2);
    Layout->addLayout(Buttons);
    resize(640, 560);
}

void TEquationSolverForm::Compute() {
    if (Computing)
        return;
    Computing = true;
    ComputeBtn->setEnabled(false);
    const QColor Colours[] = {Qt::red, Qt::blue, QColor(0, 128, 0)};
    std::vector<TOGLGPGraph*> Bottom, Middle, Top;
    int Nb = 1;
    // Graphs receives the new graphs in the order of Colours, so Count must not exceed 3. Nb runs
    // on across the calls: Test1 to Test3 at the bottom, Test4 and Test5 in the middle, Test6 and
    // Test7 on top.
    const auto Prepare = [&](TOGLGraphPanel* Panel, int Count, bool YLabels,
                             std::vector<TOGLGPGraph*>& Graphs) {
        // Without this, a second Compute would add its curves to those of the previous run.
        Panel->RemoveAllGraphs();
        Panel->XAxis.SetRange(-10, 10, -10, 20);
        Panel->YAxis.SetMin(-1);
        Panel->YAxis.SetMax(1);
        Panel->XAxis.LineSpecs.SetEnabled(false);
        Panel->XAxis.Grid.CoordsSpecs.SetEnabled(YLabels);
        // The range of -1 to 1 is only a start: x cos x is already about 8.39 at x = -10.
        Panel->SetAutoYRange(true);
        for (int I = 0; I < Count; ++I) {
            TOGLGPGraph* Graph = Panel->AddGraph(QStringLiteral("Test%1").arg(Nb++));
            Graph->LineSpecs.SetColor(Colours[I]);
            Graphs.push_back(Graph);
        }
        Panel->ForceOGLRepaint();
    };
    Prepare(OGLGraphPanel1, 3, true, Bottom);
    Prepare(OGLGraphPanel2, 2, false, Middle);
    Prepare(OGLGraphPanel3, 2, false, Top);
    // From -10 to 10.1, counted in steps so that rounding adds or loses no point.
    for (int Step = 0; Step <= 201; ++Step) {
        // Step 0 gives -10, step 100 gives 0 and step 201 gives 10.1, so a full run adds 202
        // points to each curve.
        const double X = -10 + Step * 0.1;
        Bottom[0]->ListOfPts.AddPt(X, X * std::cos(X));
        Bottom[1]->ListOfPts.AddPt(X, X * std::sin(X));
        Bottom[2]->ListOfPts.AddPt(X, std::sin(X) * std::cos(X));
        for (const std::vector<TOGLGPGraph*>* Upper : {&Middle, &Top}) {
            (*Upper)[0]->ListOfPts.AddPt(X, X * std::cos(X));
            (*Upper)[1]->ListOfPts.AddPt(X, X * std::sin(X));
        }
        for (TOGLGraphPanel* Panel : {OGLGraphPanel1, OGLGraphPanel2, OGLGraphPanel3})
            Panel->QuickPaint();
        // Clicks, resizes and closing are handled here; without it the window would be frozen
        // until the last point.
        QCoreApplication::processEvents();
        // Closed meanwhile: nobody is looking.
        if (!isVisible())
            break;
    }
    // Reached after an early break too, so Compute can run again when the dialog is reopened.
    ComputeBtn->setEnabled(true);
    Computing = false;
}

void TEquationSolverForm::mousePressEvent(QMouseEvent* Event) {
    // A click on the dialog itself, not on a panel or a button.
    if (Event->button() == Qt::LeftButton)
        OGLGraphPanel1->CopyToClipboard();
    QDialog::mousePressEvent(Event);
}
