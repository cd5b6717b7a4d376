#pragma once

#include <QRect>

class QSettings;
class TComputationOptions;

// The settings live in QSettings (organisation and application "ZYM") under the sections of the
// registry layout: "Options/Computation/General", "GUI", ...

void LoadComputationOptions(QSettings& Settings, TComputationOptions& Options);
void SaveComputationOptions(QSettings& Settings, const TComputationOptions& Options);

struct TWindowSettings {
    QRect Bounds{-1, -1, -1, -1}; // left, top, width, height; -1 until first stored
    bool Minimised = false;
    bool Maximised = false;
};
TWindowSettings LoadWindowSettings(QSettings& Settings);
void SaveWindowSettings(QSettings& Settings, const TWindowSettings& Window);
