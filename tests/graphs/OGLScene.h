/*
 * Gives the tests one fixed drawing and a way to check it pixel by pixel. TScenePanel paints the
 * scene on the back-end its constructor argument picks; a test renders it to a QImage and hands
 * that to ExpectScenePixels(), which turns scene coordinates into pixels and compares colours
 * within a tolerance. OnPaint() and ScenePixels() describe the same picture, so a shape moved in
 * one must be moved in the other.
 */
#pragma once

// The scene both back-ends draw in the tests, and what must be seen of it where.

#include "OGL.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// 200 by 150 pixels over 0..10 both ways.
constexpr int SceneWidth = 200;
constexpr int SceneHeight = 150;

inline int SceneColumn(double X) {
    return static_cast<int>(std::trunc(X * (SceneWidth - 1) / 10.0));
}
inline int SceneRow(double Y) {
    // Rows run downwards while Y runs upwards: 10 is row 0, 0 is row 149, and 8 gives 29.8, cut to
    // 29.
    return static_cast<int>(std::trunc((1.0 - Y / 10.0) * (SceneHeight - 1)));
}

class TScenePanel : public TOGL {
  public:
    explicit TScenePanel(bool WinAPI) {
        SetWinAPI(WinAPI);
        resize(SceneWidth, SceneHeight);
    }

    int Paints = 0;
    int Inits = 0;
    int PaintsBeforeInit = 0;
    // FullRepaint as each paint found it.
    std::vector<bool> FullRepaints;

  protected:
    void OnInit() override { ++Inits; }

    void OnPaint(TOGLCanvas& Canvas) override {
        ++Paints;
        // Raster paints are left out: the count is for OpenGL, where OnInit() must have run first.
        if (!WinAPI() && Inits == 0)
            ++PaintsBeforeInit;
        FullRepaints.push_back(FullRepaint());
        Canvas.Clear(Color());
        Canvas.SetProjection(0.0, 10.0, 0.0, 10.0);
        // An area under a curve with a notch, from a corner that a plain fan would get wrong.
        Canvas.SetColor(Qt::blue, 0.5);
        // A fan from {1, 4} would fill the triangle with {2.5, 2} and {4, 6}, and so the point
        // (2.5, 3.5) that ScenePixels() expects to be white.
        Canvas.FillPolygon({{1, 4}, {2.5, 2}, {4, 6}, {4, 0}, {1, 0}});
        Canvas.SetColor(Qt::red);
        Canvas.SetLineWidth(3);
        Canvas.LineStrip({{5, 8}, {9, 8}, {9, 2}});
        Canvas.SetColor(Qt::black);
        Canvas.SetLineWidth(1);
        Canvas.SetLineStyle(Qt::DashLine);
        Canvas.Lines({{0.5, 9.5}, {9.5, 9.5}});
        Canvas.SetLineStyle(Qt::SolidLine);
        Canvas.SetColor(Qt::green);
        Canvas.SetPointSize(7);
        Canvas.Points({{2, 8}, {3, 8}});
        Canvas.SetColor(Qt::black);
        Canvas.Text2D(QStringLiteral("Zy"), false, 0, 0, 6, 3);
        // Moved right and up from a point with nothing else near.
        Canvas.Text2D(QStringLiteral("Zy"), true, 20, 10, 6, 1);
    }
};

inline bool Near(QRgb Actual, QColor Expected, int Tolerance) {
    return std::abs(qRed(Actual) - Expected.red()) <= Tolerance &&
           std::abs(qGreen(Actual) - Expected.green()) <= Tolerance &&
           std::abs(qBlue(Actual) - Expected.blue()) <= Tolerance;
}

struct TScenePixel {
    const char* What;
    double X, Y;
    // Pixels added after the conversion, DY downwards: (2, -2) is still inside a point 7 wide,
    // which reaches 3 from its centre, and (5, 0) is outside.
    int DX, DY;
    QColor Expected;
};

// Inside every shape, far enough from its edges for either back-end's rounding.
inline const std::vector<TScenePixel>& ScenePixels() {
    static const std::vector<TScenePixel> Pixels = {
        {"area, blended half blue on white", 2.0, 1.0, 0, 0, QColor(127, 127, 255)},
        {"area near its right edge", 3.8, 5.0, 0, 0, QColor(127, 127, 255)},
        {"notch above the area stays white", 2.5, 3.5, 0, 0, Qt::white},
        {"left of the area stays white", 0.5, 1.0, 0, 0, Qt::white},
        {"red strip, across", 7.0, 8.0, 0, 0, Qt::red},
        {"red strip, down", 9.0, 5.0, 0, 0, Qt::red},
        {"red strip is 3 wide", 7.0, 8.0, 0, 1, Qt::red},
        {"below the strip stays white", 7.0, 7.0, 0, 0, Qt::white},
        {"first point", 2.0, 8.0, 0, 0, Qt::green},
        {"first point is 7 wide", 2.0, 8.0, 2, -2, Qt::green},
        {"second point", 3.0, 8.0, 0, 0, Qt::green},
        {"between the points stays white", 2.5, 8.0, 0, 0, Qt::white},
        {"beyond the point stays white", 2.0, 8.0, 5, 0, Qt::white},
        {"corner away from everything stays white", 9.8, 0.2, 0, 0, Qt::white},
    };
    return Pixels;
}

inline void ExpectScenePixels(const QImage& Picture, int Tolerance) {
    // A picture of another size ends the check here, before pixel() is asked for a place outside
    // it; the calling test still goes on.
    ASSERT_EQ(Picture.size(), QSize(SceneWidth, SceneHeight));
    for (const TScenePixel& Pixel : ScenePixels()) {
        const int Column = SceneColumn(Pixel.X) + Pixel.DX;
        const int Row = SceneRow(Pixel.Y) + Pixel.DY;
        const QRgb Actual = Picture.pixel(Column, Row);
        EXPECT_TRUE(Near(Actual, Pixel.Expected, Tolerance))
            << Pixel.What << " at (" << Column << ", " << Row
            << "): " << QColor(Actual).name().toStdString() << " instead of "
            << Pixel.Expected.name().toStdString();
    }
}

inline bool Dark(QRgb Pixel) {
    // Needs three low channels, so red, green and the half blue area (127, 127, 255) do not count,
    // while black lines and text do.
    return qRed(Pixel) < 128 && qGreen(Pixel) < 128 && qBlue(Pixel) < 128;
}

// Dark pixels in the rectangle (clipped to the picture).
inline int DarkPixels(const QImage& Picture, const QRect& Rectangle) {
    int Count = 0;
    const QRect Inside = Rectangle & Picture.rect();
    // Without overlap Inside is a null QRect, whose bottom is above its top, and the count stays
    // 0.
    for (int Y = Inside.top(); Y <= Inside.bottom(); ++Y)
        for (int X = Inside.left(); X <= Inside.right(); ++X)
            Count += Dark(Picture.pixel(X, Y));
    return Count;
}
