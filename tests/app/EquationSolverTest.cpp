// The Equation Solver dialog, offscreen (the panels on their raster back-end).

#include "EquationSolverForm.h"
#include "OGLGraphPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TEquationSolverTest : public QObject {
    Q_OBJECT

  private slots:
    void ComputeDrawsTheSevenTestCurvesInTheThreeChainedPanels() {
        TEquationSolverForm Form(nullptr);
        for (TOGLGraphPanel* Panel :
             {Form.OGLGraphPanel1, Form.OGLGraphPanel2, Form.OGLGraphPanel3})
            Panel->SetWinAPI(true);
        Form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form));
        QCOMPARE(Form.OGLGraphPanel1->Chain().size(), size_t(3));
        QCOMPARE(Form.OGLGraphPanel3->Color(), QColor(166, 202, 240));
        QCOMPARE(Form.OGLGraphPanel2->Color(), QColor(255, 251, 240));
        QCOMPARE(Form.OGLGraphPanel1->Color(), QColor(192, 220, 192));

        Form.ComputeBtn->click();
        const struct {
            TOGLGraphPanel* Panel;
            QStringList Names;
        } Expected[] = {{Form.OGLGraphPanel1, {"Test1", "Test2", "Test3"}},
                        {Form.OGLGraphPanel2, {"Test4", "Test5"}},
                        {Form.OGLGraphPanel3, {"Test6", "Test7"}}};
        for (const auto& Case : Expected) {
            QStringList Names;
            for (const auto& Graph : Case.Panel->Graphs()) {
                Names << Graph->Name();
                // x from -10 to 10.1 in steps of 0.1.
                QCOMPARE(Graph->ListOfPts.Pts().size(), size_t(202));
                QCOMPARE(Graph->ListOfPts.Pts().front().X, -10.0);
                QVERIFY(std::fabs(Graph->ListOfPts.Pts().back().X - 10.1) < 1e-9);
            }
            QCOMPARE(Names, Case.Names);
            QVERIFY(Case.Panel->AutoYRange());
            QCOMPARE(Case.Panel->XAxis.Start(), -10.0);
            QCOMPARE(Case.Panel->XAxis.Length(), 20.0);
            QVERIFY(!Case.Panel->XAxis.LineSpecs.Enabled());
            // x cos x and x sin x reach about 9.x either way: the y axis is rounded to -10..10.
            QCOMPARE(Case.Panel->YAxis.Min(), -10.0);
            QCOMPARE(Case.Panel->YAxis.Max(), 10.0);
        }
        // The y labels only in the bottom panel.
        QVERIFY(Form.OGLGraphPanel1->XAxis.Grid.CoordsSpecs.Enabled());
        QVERIFY(!Form.OGLGraphPanel2->XAxis.Grid.CoordsSpecs.Enabled());

        // A click on the dialog copies the bottom panel.
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(&Form, Qt::LeftButton, Qt::NoModifier, QPoint(2, Form.height() - 4));
        QTRY_COMPARE(QGuiApplication::clipboard()->image().size(), Form.OGLGraphPanel1->size());

        // Computing again starts over; a Compute asked for while one runs is ignored.
        QTimer::singleShot(1, &Form, [&Form] { Form.Compute(); });
        Form.ComputeBtn->click();
        QCOMPARE(Form.OGLGraphPanel1->Graphs().size(), size_t(3));
        QCOMPARE(Form.OGLGraphPanel1->Graphs().front()->ListOfPts.Pts().size(), size_t(202));
        Form.OKBtn->click();
        QCOMPARE(Form.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TEquationSolverTest)
#include "EquationSolverTest.moc"
