// The drawing panel's raster back-end on the offscreen platform, where there is no OpenGL.

#include "OGLScene.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(OGLRaster, SceneDrawsEveryPrimitiveInPlace) {
    TScenePanel Panel(true);
    const QImage Picture = Panel.RenderToBitmap();
    ExpectScenePixels(Picture, 2);
}

TEST(OGLRaster, DashedLineLeavesGapsOfItsPattern) {
    TScenePanel Panel(true);
    const QImage Picture = Panel.RenderToBitmap();
    const int Row = SceneRow(9.5);
    // Runs along the line: 12 pixels on and 4 off, whole ones between its ends.
    std::vector<std::pair<bool, int>> Runs;
    // Columns 9 to 188 of row 7, 180 in number. At 16 pixels a period that makes about 22 runs,
    // hence the limit of 20 below.
    for (int Column = SceneColumn(0.5); Column < SceneColumn(9.5); ++Column) {
        const bool On = Dark(Picture.pixel(Column, Row));
        // A change between dark and light opens a new run of length 0, which the line below then
        // counts up.
        if (Runs.empty() || Runs.back().first != On)
            Runs.push_back({On, 0});
        ++Runs.back().second;
    }
    // The first and last runs may be cut by the ends of the line, so the loop leaves them out. Too
    // few runs would leave it with little to check.
    ASSERT_GE(Runs.size(), 20u);
    for (std::size_t I = 1; I + 1 < Runs.size(); ++I)
        EXPECT_EQ(Runs[I].second, Runs[I].first ? 12 : 4) << "run " << I;
    // Nothing dark just above or below the line.
    EXPECT_EQ(DarkPixels(Picture, QRect(0, Row - 3, SceneWidth, 2)), 0);
    // The rows right next to the line, 6 and 8, are not looked at; the checks cover 4 and 5 above
    // it and 9 and 10 below.
    EXPECT_EQ(DarkPixels(Picture, QRect(0, Row + 2, SceneWidth, 2)), 0);
}

TEST(OGLRaster, TextsSitOnTheirPoints) {
    TScenePanel Panel(true);
    const QImage Picture = Panel.RenderToBitmap();
    const QFontMetrics Metrics(Panel.font());
    const int Width = Metrics.horizontalAdvance(QStringLiteral("Zy"));
    const int Height = Metrics.height();
    // With a width of 0 the boxes would be empty, and the checks for no dark pixels would pass
    // without looking at anything.
    ASSERT_GT(Width, 4);
    // The box of each text, bottom left at its pixel; the second moved 20 right and 10 up.
    const QRect First(SceneColumn(6), SceneRow(3) - Height, Width, Height);
    // The point (6, 1) is column 119, row 134; with the offset the box starts at column 139 and
    // ends above row 124. Up is a smaller row, so the 10 is taken away.
    const QRect Second(SceneColumn(6) + 20, SceneRow(1) - 10 - Height, Width, Height);
    for (const QRect& Box : {First, Second}) {
        EXPECT_GE(DarkPixels(Picture, Box), 10) << "no text at " << Box.x() << ", " << Box.y();
        // Left of it, and where it would be without the offset, nothing.
        EXPECT_EQ(DarkPixels(Picture, Box.translated(-Width - 4, 0)), 0);
    }
    // Undoes the offset, 20 left and 10 down, to show that the text was moved and not drawn twice.
    EXPECT_EQ(DarkPixels(Picture, Second.translated(-20, 10)), 0);
}

TEST(OGLRaster, PanelWithoutOverrideIsClearedToItsColour) {
    TOGL Panel;
    Panel.SetWinAPI(true);
    Panel.resize(40, 30);
    Panel.SetColor(QColor(10, 200, 30));
    const QImage Picture = Panel.RenderToBitmap();
    ASSERT_EQ(Picture.size(), QSize(40, 30));
    // Two opposite corners and the middle: (39, 29) is the last pixel of 40 by 30, so a clear that
    // stops short of an edge is seen.
    for (const QPoint& Pixel : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_EQ(QColor(Picture.pixel(Pixel)), QColor(10, 200, 30));
}

TEST(OGLRaster, DisabledPanelPaintsNothing) {
    TScenePanel Panel(true);
    Panel.show();
    Panel.setEnabled(false);
    // Read after show(), so that the checks compare with whatever was painted up to here.
    const int Before = Panel.Paints;
    Panel.grab();
    EXPECT_EQ(Panel.Paints, Before);
    EXPECT_TRUE(Panel.BackBuffer().isNull()) << "nothing drawn, not even the back buffer";
    EXPECT_TRUE(Panel.RenderToBitmap().isNull());
    EXPECT_EQ(Panel.Paints, Before);

    Panel.setEnabled(true);
    const QImage Painted = Panel.grab().toImage();
    EXPECT_EQ(Panel.Paints, Before + 1);
    // On the red strip, which shows that the scene itself was drawn and not just the background.
    EXPECT_TRUE(Near(Painted.pixel(SceneColumn(7), SceneRow(8)), Qt::red, 2));
}

TEST(OGLRaster, SwitchingToRasterAsksForFullRepaint) {
    // Hidden, so that no OpenGL child is made on this platform.
    TScenePanel Panel(true);
    // One paint clears the flag, so that what is seen afterwards comes from the switches.
    Panel.RenderToBitmap();
    EXPECT_FALSE(Panel.FullRepaint());
    Panel.SetWinAPI(true);
    EXPECT_FALSE(Panel.FullRepaint()) << "no change, no full repaint";
    Panel.SetWinAPI(false);
    EXPECT_FALSE(Panel.WinAPI());
    // No paint comes between the two switches, so the flag is still up here whichever of them
    // raised it.
    Panel.SetWinAPI(true);
    EXPECT_TRUE(Panel.FullRepaint());
    EXPECT_TRUE(Panel.WinAPI());
}

TEST(OGLRaster, ColourAndSizeChangesAskForFullRepaint) {
    TScenePanel Panel(true);
    Panel.show();
    Panel.grab();
    ASSERT_FALSE(Panel.FullRepaints.empty());
    EXPECT_TRUE(Panel.FullRepaints.front()) << "the first paint draws everything";
    // Each change, then the first paint after it; an unchanged panel needs no full repaint.
    struct TChange {
        const char* What;
        std::function<void()> Make;
        // What FullRepaint() must be in the first paint after Make.
        bool Full;
    };
    // The order counts, as the entries share one panel: yellow is "the same colour again" only
    // because the entry before has set it.
    const std::vector<TChange> Changes = {
        {"nothing", [] {}, false},
        {"colour", [&] { Panel.SetColor(Qt::yellow); }, true},
        {"same colour again", [&] { Panel.SetColor(Qt::yellow); }, false},
        {"size", [&] { Panel.resize(SceneWidth + 10, SceneHeight); }, true},
        {"forced", [&] { Panel.ForceOGLRepaint(); }, true},
    };
    for (const TChange& Change : Changes) {
        // The index that the next paint will get in FullRepaints. A change may lead to more than
        // one paint, and just the first of them is compared.
        const std::size_t Before = Panel.FullRepaints.size();
        Change.Make();
        Panel.grab();
        ASSERT_GT(Panel.FullRepaints.size(), Before) << Change.What;
        EXPECT_EQ(Panel.FullRepaints[Before], Change.Full) << Change.What;
        EXPECT_FALSE(Panel.FullRepaint()) << "cleared after the paint: " << Change.What;
    }
}

// Draws a green square on a full repaint and saves it; later paints only restore it.
class TQuickPanel : public TOGL {
  public:
    int Full = 0;
    int Quick = 0;

  protected:
    void OnPaint(TOGLCanvas& Canvas) override {
        // The flag is tested first, so a full repaint never takes the old bitmap. When there is
        // nothing to restore, the code falls through and draws everything.
        if (!FullRepaint() && RestoreBitmap()) {
            ++Quick;
            return;
        }
        ++Full;
        Canvas.Clear(Color());
        Canvas.SetProjection(0, 1, 0, 1);
        Canvas.SetColor(Qt::green);
        Canvas.FillPolygon({{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}});
        // Comes last, when the picture is complete, since later paints show what is saved here.
        SaveBitmap();
    }
};

TEST(OGLRaster, SavedBitmapServesQuickRepaints) {
    TQuickPanel Panel;
    Panel.SetWinAPI(true);
    Panel.resize(20, 20);
    Panel.show();
    const QImage First = Panel.grab().toImage();
    EXPECT_EQ(Panel.Full, 1);
    ASSERT_EQ(Panel.SavedBitmap().size(), QSize(20, 20));
    // The square covers the middle half of the panel, about pixels 5 to 15, so (10, 10) is inside
    // it and (1, 1), used below, is background.
    EXPECT_EQ(QColor(Panel.SavedBitmap().pixel(10, 10)), QColor(Qt::green));
    const QImage Second = Panel.grab().toImage();
    EXPECT_EQ(Panel.Quick, 1);
    // RGB32 has no alpha, so the comparison rests on the colours alone.
    EXPECT_EQ(First.convertToFormat(QImage::Format_RGB32),
              Second.convertToFormat(QImage::Format_RGB32));
    Panel.SetColor(Qt::blue);
    const QImage Third = Panel.grab().toImage();
    EXPECT_EQ(Panel.Full, 2) << "a new colour needs everything drawn";
    EXPECT_EQ(QColor(Third.pixel(1, 1)), QColor(Qt::blue));
}

TEST(OGLRaster, ClipboardTakesThePicture) {
    TScenePanel Panel(true);
    Panel.CopyToClipboard();
    const QImage Copied = QGuiApplication::clipboard()->image();
    if (Copied.isNull())
        GTEST_SKIP() << "this platform keeps no clipboard";
    ExpectScenePixels(Copied.convertToFormat(QImage::Format_RGB32), 2);
}

TEST(OGLRaster, ColourComponentsAsOpenGLTakesThem) {
    const QColor Color(255, 51, 0);
    EXPECT_DOUBLE_EQ(ColorToR(Color), 1.0);
    // 51 of 255 is a fifth.
    EXPECT_DOUBLE_EQ(ColorToG(Color), 0.2);
    EXPECT_DOUBLE_EQ(ColorToB(Color), 0.0);
}

} // namespace

int main(int Argc, char** Argv) {
    // Must be set before the QApplication is made, because its constructor picks the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication Application(Argc, Argv);
    ::testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
