#include "Colours.h"

#include "CellMLLexer.h"
#include "QtStrings.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// Where the platform's palette entries of a system colour are found here.
QPalette::ColorRole RoleOf(uint32_t Index, QPalette::ColorGroup& Group) {
    Group = QPalette::Active;
    switch (Index) {
    case 5: // window
    case 4: // menu
    case 30: // menu bar
        return QPalette::Base;
    case 8: // window text
    case 7: // menu text
        return QPalette::Text;
    case 13: // highlight
    case 29: // menu highlight
    case 2: // active caption
        return QPalette::Highlight;
    case 14: // highlight text
    case 9: // caption text
        return QPalette::HighlightedText;
    case 15: // button face
    case 0: // scroll bar
    case 1: // desktop
    case 10: // active border
    case 11: // inactive border
        return QPalette::Button;
    case 16: // button shadow
    case 12: // application workspace
        return QPalette::Dark;
    case 17: // grey text
        Group = QPalette::Disabled;
        return QPalette::Text;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 21: // 3-D dark shadow
    case 6: // window frame
        return QPalette::Shadow;
    case 22: // 3-D light
        return QPalette::Midlight;
    case 23: // info text
        return QPalette::ToolTipText;
    case 24: // info background
        return QPalette::ToolTipBase;
    case 26: // hot light
        return QPalette::Link;
    default:
        return QPalette::Window;
    }
}

struct TNamedColour {
    TColour Colour;
    const char* Name;
};

const TNamedColour StandardColours[] = {
    {0x000000, "Black"},  {0x000080, "Maroon"}, {0x008000, "Green"},   {0x008080, "Olive"},
    {0x800000, "Navy"},   {0x800080, "Purple"}, {0x808000, "Teal"},    {0x808080, "Grey"},
    {0xC0C0C0, "Silver"}, {0x0000FF, "Red"},    {0x00FF00, "Lime"},    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},   {0xFF00FF, "Fuchsia"}, {0xFFFF00, "Aqua"},   {0xFFFFFF, "White"},
};

const TNamedColour SystemColours[] = {
    {Colours::Window, "Window"},
    {Colours::WindowText, "Window Text"},
    {Colours::ButtonFace, "Button Face"},
    {Colours::SystemFlag | 18, "Button Text"},
    {Colours::Highlight, "Highlight"},
    {Colours::HighlightText, "Highlight Text"},
    {Colours::InfoBackground, "Info Background"},
    {Colours::SystemFlag | 23, "Info Text"},
    {Colours::SystemFlag | 17, "Grey Text"},
};

QIcon Swatch(const QColor& Colour) {
    QPixmap Pixmap(16, 12);
    Pixmap.fill(Colour);
    QPainter Painter(&Pixmap);
    Painter.setPen(Qt::black);
    Painter.drawRect(0, 0, 15, 11);
    return QIcon(Pixmap);
}

} // namespace

QColor QColour(TColour Colour) {
    if (Colours::IsSystem(Colour)) {
        QPalette::ColorGroup Group;
        const QPalette::ColorRole Role = RoleOf(Colour & 0xFF, Group);
        return QApplication::palette().color(Group, Role);
    }
    return QColor(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
}

TColour ColourOf(const QColor& Colour) {
    return static_cast<TColour>(Colour.red()) | static_cast<TColour>(Colour.green()) << 8 |
           static_cast<TColour>(Colour.blue()) << 16;
}

void UpdateEditorAndHighlighters(TCellMLLexer* ProjectHighlighter, TCellMLLexer* CellMLHighlighter,
                                 const TEditorColElemOptions& Element) {
    int Style = -1;
    if (Element.Name == ColElems::Default)
        Style = TCellMLLexer::IdentifierStyle;
    else if (Element.Name == ColElems::ReservedWord)
        Style = TCellMLLexer::ReservedWordStyle;
    else if (Element.Name == ColElems::ExtraInfo)
        Style = TCellMLLexer::ExtraInfoStyle;
    if (Style < 0)
        return;
    for (TCellMLLexer* Highlighter : {ProjectHighlighter, CellMLHighlighter})
        if (Highlighter)
            Highlighter->SetStyleColours(Style, QColour(Element.Foreground), QColour(Element.Background),
                                         Element.FontStyle);
}

TColourBox::TColourBox(QWidget* Parent) : QComboBox(Parent) {
    for (const TNamedColour& Colour : StandardColours)
        AddColour(Colour.Colour, QString::fromLatin1(Colour.Name));
    insertSeparator(count());
    for (const TNamedColour& Colour : SystemColours)
        AddColour(Colour.Colour, QString::fromLatin1(Colour.Name));
    insertSeparator(count());
    addItem(QStringLiteral("Custom..."));
    connect(this, &QComboBox::activated, this, [this](int Index) {
        if (Index == count() - 1) {
            // The last item asks for any colour.
            const QColor Picked = QColorDialog::getColor(QColour(Colour()), this);
            if (Picked.isValid())
                SetColour(ColourOf(Picked));
            else
                setCurrentIndex(LastIndex);
        }
        if (currentIndex() != LastIndex) {
            LastIndex = currentIndex();
            emit ColourChanged(Colour());
        }
    });
}

int TColourBox::AddColour(TColour Colour, const QString& Name) {
    addItem(Swatch(QColour(Colour)), Name, QVariant::fromValue(static_cast<uint>(Colour)));
    return count() - 1;
}

TColour TColourBox::Colour() const {
    const QVariant Data = currentData();
    return Data.isValid() ? static_cast<TColour>(Data.toUInt()) : 0;
}

void TColourBox::SetColour(TColour Colour) {
    int Index = findData(QVariant::fromValue(static_cast<uint>(Colour)));
    if (Index < 0) {
        // One custom entry, just before "Custom...".
        const QString Name = QStringLiteral("#%1").arg(QColour(Colour).name().mid(1).toUpper());
        if (CustomIndex < 0) {
            CustomIndex = count() - 1;
            insertItem(CustomIndex, Swatch(QColour(Colour)), Name, QVariant::fromValue(static_cast<uint>(Colour)));
        } else {
            setItemIcon(CustomIndex, Swatch(QColour(Colour)));
            setItemText(CustomIndex, Name);
            setItemData(CustomIndex, QVariant::fromValue(static_cast<uint>(Colour)));
        }
        Index = CustomIndex;
    }
    setCurrentIndex(Index);
    if (Index != LastIndex) {
        LastIndex = Index;
        emit ColourChanged(Colour);
    }
}
