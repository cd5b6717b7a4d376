#pragma once

#include "QSettingsStore.h"

#include <QRect>
#include <QStringList>

class QSettings;

// The files open at the last exit (with the active one) and the recently used files.
struct TFileSettings {
    QStringList OpenedFiles;
    int SelectedFile = 0;
    QStringList MRUFiles;
};
TFileSettings LoadFileSettings(QSettings& Settings);
void SaveFileSettings(QSettings& Settings, const TFileSettings& Files);

struct TWindowSettings {
    QRect Bounds{-1, -1, -1, -1}; // left, top, width, height; -1 until first stored
    bool Minimised = false;
    bool Maximised = false;
};
TWindowSettings LoadWindowSettings(QSettings& Settings);
void SaveWindowSettings(QSettings& Settings, const TWindowSettings& Window);
