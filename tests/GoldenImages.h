#pragma once

// Pictures compared with golden ones that were looked at and kept beside the test. With
// ZYM_UPDATE_GOLDEN=1 the pictures are written as the new golden ones instead.

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace GoldenImages {

inline bool Updating() {
    const char* Value = std::getenv("ZYM_UPDATE_GOLDEN");
    return Value && std::string(Value) == "1";
}

// Pixels that differ by more than a faint shade in some channel.
inline int DifferentPixels(const QImage& A, const QImage& B) {
    const QImage X = A.convertToFormat(QImage::Format_RGB32),
                 Y = B.convertToFormat(QImage::Format_RGB32);
    int Count = 0;
    for (int Row = 0; Row < X.height(); ++Row) {
        const auto* P = reinterpret_cast<const QRgb*>(X.constScanLine(Row));
        const auto* Q = reinterpret_cast<const QRgb*>(Y.constScanLine(Row));
        for (int Col = 0; Col < X.width(); ++Col)
            if (std::abs(qRed(P[Col]) - qRed(Q[Col])) > 48 ||
                std::abs(qGreen(P[Col]) - qGreen(Q[Col])) > 48 ||
                std::abs(qBlue(P[Col]) - qBlue(Q[Col])) > 48)
                ++Count;
    }
    return Count;
}

// The picture against Folder/Name.png: the same size, and at most 0.5 % of its pixels
// different (anti-aliased edges may shift a shade between FreeType builds; shapes may not).
inline void Check(const QImage& Picture, const QString& Folder, const char* Name) {
    const QString File = Folder + QLatin1Char('/') + QLatin1String(Name) + QStringLiteral(".png");
    if (Updating()) {
        QDir().mkpath(Folder);
        EXPECT_TRUE(Picture.save(File)) << File.toStdString();
        return;
    }
    const QImage Golden(File);
    ASSERT_FALSE(Golden.isNull()) << File.toStdString();
    ASSERT_EQ(Picture.size(), Golden.size()) << Name;
    EXPECT_LE(DifferentPixels(Picture, Golden), Picture.width() * Picture.height() / 200) << Name;
}

} // namespace GoldenImages
