/*
 * Builds the About box and the start-up splash screen from one version text and one logo. Both get
 * the logo from ProgramLogo, which registers the icon resource before loading the picture, so
 * neither needs an earlier call. The box is laid out from labels, while the splash is painted once
 * into a pixmap and returned not yet shown.
 */
#include "AboutForm.h"

#include "CommonModule.h"
#include "QtStrings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSplashScreen>
#include <QVBoxLayout>

namespace {

QString VersionText() {
    return QStringLiteral("Version %1 (build %2)")
        .arg(QStr(TCommonModule::FullVersion()))
        .arg(TCommonModule::BuildNumber());
}

// QSplashScreen only hides itself when clicked; this one closes, and so is freed.
class TSplashScreen : public QSplashScreen {
  public:
    using QSplashScreen::QSplashScreen;

  protected:
    // Closing frees the object only because NewSplashScreen sets WA_DeleteOnClose on it.
    void mousePressEvent(QMouseEvent*) override { close(); }
};

} // namespace

// Must stay outside any namespace: Q_INIT_RESOURCE declares an external function, which would not
// link from inside one.
void InitIconResources() {
    // A static's initialiser runs once, so repeated calls register the resource a single time.
    static const bool Done = [] {
        Q_INIT_RESOURCE(ZymIcons);
        return true;
    }();
    (void)Done;
}

QPixmap ProgramLogo(int Size) {
    InitIconResources();
    return QIcon(QStringLiteral(":/icons/zym.svg")).pixmap(Size, Size);
}

TAboutForm::TAboutForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About ") + QStr(TCommonModule::ProgramName()));
    LogoLabel = new QLabel;
    LogoLabel->setPixmap(ProgramLogo(96));
    LogoLabel->setAlignment(Qt::AlignTop);
    auto* Name =
        new QLabel(QStringLiteral("<b><big>%1</big></b>").arg(QStr(TCommonModule::ProgramName())));
    VersionLabel = new QLabel(VersionText());
    auto* Purpose = new QLabel(QStringLiteral("Write, check, run and convert CellML 1.0 models."));
    NoticeLabel = new QLabel(QStr(TCommonModule::NoticeLine()));
    CreditsLabel = new QLabel(QStringLiteral("Built with Qt %1, QScintilla, libxml2 and SUNDIALS.")
                                  .arg(QString::fromLatin1(qVersion())));
    for (QLabel* Label : {VersionLabel, NoticeLabel, CreditsLabel})
        Label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The labels and buttons are made without a parent; they become children of the dialog, which
    // then frees them, when Top and Buttons join the layout installed on it.
    auto* Texts = new QVBoxLayout;
    for (QLabel* Label : {Name, VersionLabel, Purpose, NoticeLabel, CreditsLabel})
        Texts->addWidget(Label);
    Texts->addStretch();
    auto* Top = new QHBoxLayout;
    Top->addWidget(LogoLabel);
    Top->addSpacing(12);
    Top->addLayout(Texts);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top);
    Layout->addWidget(Buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    Layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Closing the splash screen deletes it, so a caller that keeps the pointer needs one that is
// cleared on deletion, such as a QPointer.
QSplashScreen* NewSplashScreen() {
    QPixmap Picture(420, 200);
    // A new QPixmap has undefined contents, so it is filled before anything is drawn.
    Picture.fill(Qt::white);
    {
        // The block ends the painter before the picture is handed to the splash screen.
        QPainter Painter(&Picture);
        Painter.setPen(QColor(0x0d, 0x47, 0xa1));
        // An outline is drawn one pixel beyond its rectangle's width and height; shrinking 420 x
        // 200 to 419 x 199 keeps the right and bottom edges inside the picture.
        Painter.drawRect(Picture.rect().adjusted(0, 0, -1, -1));
        Painter.drawPixmap(20, 36, ProgramLogo(128));
        QFont Title = Painter.font();
        Title.setPointSize(28);
        Title.setBold(true);
        Painter.setFont(Title);
        Painter.drawText(QRect(170, 40, 240, 60), Qt::AlignLeft | Qt::AlignVCenter, ProgramTitle());
        // The painter's font is by now the 28 point bold title, so both size and weight are set
        // back.
        QFont Line = Painter.font();
        Line.setPointSize(10);
        Line.setBold(false);
        Painter.setFont(Line);
        Painter.setPen(Qt::black);
        Painter.drawText(QRect(170, 100, 240, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("Write, check, run and convert CellML 1.0 models.\n") +
                             VersionText());
    }
    auto* Splash = new TSplashScreen(Picture);
    Splash->setObjectName(QStringLiteral("SplashScreen"));
    // Whoever closes it, the timer or a click, also frees it.
    Splash->setAttribute(Qt::WA_DeleteOnClose);
    return Splash;
}
