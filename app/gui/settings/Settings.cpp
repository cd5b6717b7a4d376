/*
 * Loads and saves the window's placement and the lists of files, each load function reading the
 * keys that its save function writes. The QSettings object belongs to the caller and groups nest,
 * so each beginGroup is matched by an endGroup before the next one; otherwise later keys would
 * land under the wrong group.
 */
#include "Settings.h"

#include <QSettings>

TWindowSettings LoadWindowSettings(QSettings& Settings) {
    TWindowSettings Window;
    Settings.beginGroup(QStringLiteral("GUI"));
    Window.Minimised = Settings.value(QStringLiteral("Minimised"), false).toBool();
    Window.Maximised = Settings.value(QStringLiteral("Maximised"), false).toBool();
    Window.Bounds = QRect(Settings.value(QStringLiteral("Left"), -1).toInt(),
                          Settings.value(QStringLiteral("Top"), -1).toInt(),
                          Settings.value(QStringLiteral("Width"), -1).toInt(),
                          Settings.value(QStringLiteral("Height"), -1).toInt());
    Settings.endGroup();
    return Window;
}

void SaveWindowSettings(QSettings& Settings, const TWindowSettings& Window) {
    Settings.beginGroup(QStringLiteral("GUI"));
    Settings.setValue(QStringLiteral("Minimised"), Window.Minimised);
    Settings.setValue(QStringLiteral("Maximised"), Window.Maximised);
    // Position and size are stored, not the right and bottom edges, to match the QRect constructor
    // used on loading.
    Settings.setValue(QStringLiteral("Left"), Window.Bounds.x());
    Settings.setValue(QStringLiteral("Top"), Window.Bounds.y());
    Settings.setValue(QStringLiteral("Width"), Window.Bounds.width());
    Settings.setValue(QStringLiteral("Height"), Window.Bounds.height());
    Settings.endGroup();
}

TFileSettings LoadFileSettings(QSettings& Settings) {
    TFileSettings Files;
    Settings.beginGroup(QStringLiteral("Files/Opened"));
    // A count that is missing or not a number reads as 0 and gives an empty list. A missing name
    // within the count is kept as an empty string, so that the later files keep their indexes.
    const int Count = Settings.value(QStringLiteral("NbOfOpenedFiles"), 0).toInt();
    for (int I = 0; I < Count; ++I)
        Files.OpenedFiles << Settings.value(QStringLiteral("OpenedFile%1").arg(I)).toString();
    // Taken as stored and not compared with the list: callers must expect an index outside
    // OpenedFiles, such as 0 when no file was open.
    Files.SelectedFile = Settings.value(QStringLiteral("SelectedFile"), 0).toInt();
    Settings.endGroup();
    Settings.beginGroup(QStringLiteral("Files/MRU"));
    // The first empty name ends the list, since saving pads it to nine entries: with three names
    // stored, the loop stops at I = 3.
    for (int I = 0; I < 9; ++I) {
        const QString Name = Settings.value(QString::number(I)).toString();
        if (Name.isEmpty())
            break;
        Files.MRUFiles << Name;
    }
    Settings.endGroup();
    return Files;
}

void SaveFileSettings(QSettings& Settings, const TFileSettings& Files) {
    // Clears both lists first, or entries of a longer list would stay behind: after five files and
    // then two, OpenedFile2 to OpenedFile4 would remain.
    Settings.remove(QStringLiteral("Files"));
    Settings.beginGroup(QStringLiteral("Files/Opened"));
    Settings.setValue(QStringLiteral("NbOfOpenedFiles"),
                      static_cast<int>(Files.OpenedFiles.size()));
    for (qsizetype I = 0; I < Files.OpenedFiles.size(); ++I)
        Settings.setValue(QStringLiteral("OpenedFile%1").arg(I), Files.OpenedFiles[I]);
    Settings.setValue(QStringLiteral("SelectedFile"), Files.SelectedFile);
    Settings.endGroup();
    Settings.beginGroup(QStringLiteral("Files/MRU"));
    // Names beyond the ninth are not stored.
    for (qsizetype I = 0; I < 9; ++I)
        Settings.setValue(QString::number(I),
                          I < Files.MRUFiles.size() ? Files.MRUFiles[I] : QString());
    Settings.endGroup();
}
