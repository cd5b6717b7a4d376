#pragma once

#include <QDialog>

class QPushButton;
class TOGLGraphPanel;

// "Equation Solver": three chained graph panels that animate test curves, sharing their x
// range and cross-hair. Clicking the dialog copies the bottom panel to the clipboard.
class TEquationSolverForm : public QDialog {
    Q_OBJECT

  public:
    explicit TEquationSolverForm(QWidget* Owner);

    TOGLGraphPanel* OGLGraphPanel1; // bottom, filling the rest
    TOGLGraphPanel* OGLGraphPanel2;
    TOGLGraphPanel* OGLGraphPanel3; // top
    QPushButton* ComputeBtn;
    QPushButton* OKBtn;

    // Draws the test curves, point by point, each step shown as it comes.
    void Compute();

  protected:
    void mousePressEvent(class QMouseEvent* Event) override;

  private:
    // Compute lets the window work between its steps: a second Compute meanwhile is ignored.
    bool Computing = false;
};
