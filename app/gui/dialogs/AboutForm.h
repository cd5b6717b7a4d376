#pragma once

#include <QDialog>

class QLabel;
class QSplashScreen;

// The About box: the logo, the program's name, its full version and build, the notice and the
// credits.
class TAboutForm : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutForm(QWidget* Parent = nullptr);

    QLabel* LogoLabel;
    QLabel* VersionLabel;
    QLabel* NoticeLabel;
    QLabel* CreditsLabel;
};

// Registers the program's pictures (":/icons/..."), which a static library does not do by
// itself; every user of them calls it first.
void InitIconResources();

// The program's logo, drawn at that size.
QPixmap ProgramLogo(int Size);

// The splash screen shown while the program starts: the logo and a line about the program. A
// click closes it, as does the main window's timer.
QSplashScreen* NewSplashScreen();
