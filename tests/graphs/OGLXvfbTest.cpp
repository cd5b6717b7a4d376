// The drawing panel's OpenGL back-end, under an X server of its own (Xvfb) with Mesa's software
// renderer, against the raster back-end. With ZYM_OGL_PICTURES set to a folder, both pictures
// are written there as PNG files to be looked at.

#include "OGLGraphPanel.h"
#include "OGLScene.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace {

// A 3 by 3 box blur, so that a pixel's worth of rounding between the back-ends counts little.
QImage Blurred(const QImage& Picture) {
    const QImage Source = Picture.convertToFormat(QImage::Format_RGB32);
    QImage Result(Source.size(), QImage::Format_RGB32);
    for (int Y = 0; Y < Source.height(); ++Y)
        for (int X = 0; X < Source.width(); ++X) {
            int R = 0, G = 0, B = 0, N = 0;
            for (int DY = -1; DY <= 1; ++DY)
                for (int DX = -1; DX <= 1; ++DX) {
                    if (!Source.valid(X + DX, Y + DY))
                        continue;
                    const QRgb Pixel = Source.pixel(X + DX, Y + DY);
                    R += qRed(Pixel);
                    G += qGreen(Pixel);
                    B += qBlue(Pixel);
                    ++N;
                }
            Result.setPixel(X, Y, qRgb(R / N, G / N, B / N));
        }
    return Result;
}

// The share of pixels differing by more than a quarter of the range in some channel.
double DifferentShare(const QImage& A, const QImage& B) {
    const QImage BlurredA = Blurred(A);
    const QImage BlurredB = Blurred(B);
    int Different = 0;
    for (int Y = 0; Y < BlurredA.height(); ++Y)
        for (int X = 0; X < BlurredA.width(); ++X)
            Different += !Near(BlurredA.pixel(X, Y), QColor(BlurredB.pixel(X, Y)), 64);
    return double(Different) / (BlurredA.width() * BlurredA.height());
}

void Keep(const QImage& Picture, const char* Name) {
    const QByteArray Folder = qgetenv("ZYM_OGL_PICTURES");
    if (!Folder.isEmpty())
        Picture.save(QDir(QString::fromLocal8Bit(Folder)).filePath(QString::fromLatin1(Name)));
}

// The share of differing pixels between the pictures of both back-ends, printed; both kept
// under Name-raster.png and Name-opengl.png when asked for.
double BackEndsDiffer(const QImage& OGLPicture, const QImage& RasterPicture, const char* Name) {
    EXPECT_EQ(OGLPicture.size(), RasterPicture.size());
    if (OGLPicture.size() != RasterPicture.size())
        return 1;
    Keep(RasterPicture, (std::string(Name) + "-raster.png").c_str());
    Keep(OGLPicture, (std::string(Name) + "-opengl.png").c_str());
    const double Share = DifferentShare(OGLPicture, RasterPicture);
    std::printf("%s, OpenGL against raster: %.2f %% of the pixels differ\n", Name, 100.0 * Share);
    return Share;
}

TEST(OGLXvfb, OpenGLDrawsTheSceneAsTheRasterBackEndDoes) {
    TScenePanel Raster(true);
    const QImage RasterPicture = Raster.RenderToBitmap();
    TScenePanel OGL(false);
    OGL.show();
    const QImage OGLPicture = OGL.RenderToBitmap();
    ASSERT_TRUE(OGL.OGLReady()) << "no OpenGL context with the fixed-function calls";
    ASSERT_EQ(OGLPicture.size(), RasterPicture.size());
    EXPECT_LE(BackEndsDiffer(OGLPicture, RasterPicture, "ogl"), 0.05);
    // And each primitive where it belongs, the notch of the area included.
    ExpectScenePixels(OGLPicture, 8);
}

TEST(OGLXvfb, InitComesOnceBeforeTheFirstPaint) {
    TScenePanel Panel(false);
    Panel.show();
    Panel.RenderToBitmap();
    Panel.OGLRepaint();
    EXPECT_EQ(Panel.Inits, 1);
    EXPECT_GE(Panel.Paints, 1);
    EXPECT_EQ(Panel.PaintsBeforeInit, 0);
}

TEST(OGLXvfb, SwitchingBackEndKeepsThePicture) {
    TScenePanel Panel(false);
    Panel.show();
    const QImage OGLPicture = Panel.RenderToBitmap();
    ASSERT_FALSE(OGLPicture.isNull());
    Panel.SetWinAPI(true);
    EXPECT_FALSE(Panel.OGLReady());
    const QImage RasterPicture = Panel.grab().toImage();
    EXPECT_LE(DifferentShare(OGLPicture, RasterPicture), 0.05);
    Panel.SetWinAPI(false);
    const QImage Again = Panel.RenderToBitmap();
    ASSERT_TRUE(Panel.OGLReady());
    EXPECT_LE(DifferentShare(Again, OGLPicture), 0.001);
}

TEST(OGLXvfb, VSyncRecreatesTheContext) {
    TScenePanel Panel(false);
    Panel.show();
    const QImage Before = Panel.RenderToBitmap();
    ASSERT_EQ(Panel.Inits, 1);
    Panel.SetVSync(true);
    EXPECT_TRUE(Panel.VSync());
    const QImage After = Panel.RenderToBitmap();
    EXPECT_EQ(Panel.Inits, 2) << "a new context is set up anew";
    EXPECT_LE(DifferentShare(Before, After), 0.001);
}

TEST(OGLXvfb, DisabledPanelPaintsNothing) {
    TScenePanel Panel(false);
    Panel.setEnabled(false);
    Panel.show();
    EXPECT_TRUE(Panel.RenderToBitmap().isNull());
    Panel.OGLRepaint();
    EXPECT_EQ(Panel.Paints, 0);
}

// The X server of the tests, on a display nobody uses, stopped when the program ends.
class TXServer {
  public:
    ~TXServer() {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            Process.waitForFinished(5000);
        }
    }

    // An empty string when it runs, what went wrong otherwise.
    QString Start() {
        const QString Xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (Xvfb.isEmpty())
            return QStringLiteral("Xvfb is not installed (package xvfb; run scripts/setup.sh)");
        const QString Xdpyinfo = QStandardPaths::findExecutable(QStringLiteral("xdpyinfo"));
        if (Xdpyinfo.isEmpty())
            return QStringLiteral(
                "xdpyinfo is not installed (package x11-utils; run scripts/setup.sh)");
        for (int Number = 90 + QCoreApplication::applicationPid() % 300, Tries = 0; Tries < 50;
             ++Number, ++Tries) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(Number)) ||
                QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(Number)))
                continue;
            Display = QStringLiteral(":%1").arg(Number);
            Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            Process.setStandardOutputFile(QProcess::nullDevice());
            Process.start(Xvfb, {Display, QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")});
            if (!Process.waitForStarted(5000))
                return QStringLiteral("Xvfb did not start: ") + Process.errorString();
            // Ready once it answers; gone at once when another server took the display.
            for (int Wait = 0; Wait < 100; ++Wait) {
                if (Process.state() == QProcess::NotRunning)
                    break;
                QProcess Probe;
                Probe.setStandardOutputFile(QProcess::nullDevice());
                Probe.setStandardErrorFile(QProcess::nullDevice());
                Probe.start(Xdpyinfo, {QStringLiteral("-display"), Display});
                if (Probe.waitForFinished(5000) && Probe.exitStatus() == QProcess::NormalExit &&
                    Probe.exitCode() == 0)
                    return QString();
                QThread::msleep(100);
            }
            if (Process.state() != QProcess::NotRunning)
                return QStringLiteral("Xvfb on %1 never answered xdpyinfo").arg(Display);
        }
        return QStringLiteral("no free display for Xvfb");
    }

    QString Display;

  private:
    QProcess Process;
};

// Grid, labels, axes, a line, an area and points.
void Scene(TOGLGraphPanel& Panel) {
    Panel.resize(400, 300);
    TOGLGPGraph* Line = Panel.AddGraph(QStringLiteral("line"));
    Line->LineSpecs.SetColor(Qt::red);
    Line->LineSpecs.SetSize(2);
    TOGLGPGraph* Area = Panel.AddGraph(QStringLiteral("area"));
    Area->FillingSpecs.SetEnabled(true);
    Area->FillingSpecs.SetColor(Qt::blue);
    Area->FillingSpecs.SetAlpha(0.3);
    Area->PointSpecs.SetEnabled(true);
    Area->PointSpecs.SetSize(4);
    for (int I = -50; I <= 50; ++I) {
        const double X = I / 10.0;
        Line->ListOfPts.AddPt(X, X * std::sin(X));
        Area->ListOfPts.AddPt(X, 2 * std::cos(X));
    }
}

} // namespace

TEST(OGLXvfb, TheGraphPanelDrawsAlikeOnBothBackEnds) {
    TOGLGraphPanel Raster;
    Raster.SetWinAPI(true);
    Scene(Raster);
    TOGLGraphPanel OGL;
    Scene(OGL);
    OGL.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&OGL));
    const QImage RasterPicture = Raster.RenderToBitmap();
    const QImage OGLPicture = OGL.RenderToBitmap();
    ASSERT_TRUE(OGL.OGLReady());
    ASSERT_EQ(OGLPicture.size(), RasterPicture.size());
    EXPECT_LE(BackEndsDiffer(OGLPicture, RasterPicture, "panel"), 0.05);

    // A double-click away from the axes switches the back-end, and back.
    QTest::mouseDClick(&OGL, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(OGL.WinAPI());
    EXPECT_LE(DifferentShare(OGL.RenderToBitmap(), RasterPicture), 0.001);
    QTest::mouseDClick(&OGL, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_FALSE(OGL.WinAPI());
    // Either way it leaves a zoomed range as it is (a double-click on an axis fits it).
    ASSERT_TRUE(OGL.XAxis.SetLength(OGL.XAxis.Length() / 2));
    const double Length = OGL.XAxis.Length();
    for (const bool WinAPI : {true, false}) {
        QTest::mouseDClick(&OGL, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
        EXPECT_EQ(OGL.WinAPI(), WinAPI);
        EXPECT_EQ(OGL.XAxis.Length(), Length);
    }
}

TEST(OGLXvfb, TheLegendAndTitlesDrawAlikeOnBothBackEnds) {
    const auto Labelled = [](TOGLGraphPanel& Panel) {
        Scene(Panel);
        Panel.Graphs()[0]->Caption = QStringLiteral("2 cos x");
        Panel.Graphs()[1]->Caption = QStringLiteral("x sin x");
        Panel.ShowLegend = true;
        Panel.XTitle = QStringLiteral("time (ms)");
        Panel.YTitle = QStringLiteral("mV");
    };
    TOGLGraphPanel Raster;
    Raster.SetWinAPI(true);
    Labelled(Raster);
    TOGLGraphPanel OGL;
    Labelled(OGL);
    OGL.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&OGL));
    const QImage RasterPicture = Raster.RenderToBitmap();
    const QImage OGLPicture = OGL.RenderToBitmap();
    ASSERT_TRUE(OGL.OGLReady());
    EXPECT_LE(BackEndsDiffer(OGLPicture, RasterPicture, "legend"), 0.05);
    // The corners with the legend, the y title and the x title (where the curves left room for
    // them): each alike on both back-ends (under 2 % apart, blurred), and each far from the
    // same corner without them (5 %: thin texts and lines, blurred).
    EXPECT_EQ(OGL.XTitlePlace(), Raster.XTitlePlace());
    EXPECT_EQ(OGL.YTitlePlace(), Raster.YTitlePlace());
    const QRect XTitle = OGL.XTitlePlace().adjusted(-10, -10, 10, 10);
    const QRect YTitle = OGL.YTitlePlace().adjusted(-10, -10, 10, 10);
    OGL.ShowLegend = false;
    OGL.XTitle.clear();
    OGL.YTitle.clear();
    const QImage Plain = OGL.RenderToBitmap();
    for (const QRect Corner : {QRect(260, 0, 140, 60), YTitle, XTitle}) {
        SCOPED_TRACE(Corner.x());
        EXPECT_LE(DifferentShare(OGLPicture.copy(Corner), RasterPicture.copy(Corner)), 0.025);
        EXPECT_GE(DifferentShare(OGLPicture.copy(Corner), Plain.copy(Corner)), 0.035);
    }
}

int main(int Argc, char** Argv) {
    // Mesa's libraries stay loaded to the end, so that the leak checker of the sanitizer build
    // can name what they keep (see scripts/lsan.supp) rather than an unloaded module.
    for (const char* Library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(Library, RTLD_NOW | RTLD_NODELETE);
    // The server is found and started before the application connects to it.
    std::unique_ptr<TXServer> Server;
    {
        QCoreApplication Starter(Argc, Argv);
        Server = std::make_unique<TXServer>();
        const QString Problem = Server->Start();
        if (!Problem.isEmpty()) {
            std::fprintf(stderr, "FAILED: the OpenGL tests need an X server of their own: %s\n",
                         qPrintable(Problem));
            return 1;
        }
    }
    qputenv("DISPLAY", Server->Display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    int Result = 0;
    {
        QApplication Application(Argc, Argv);
        ::testing::InitGoogleTest(&Argc, Argv);
        Result = RUN_ALL_TESTS();
    }
    Server.reset();
    return Result;
}
