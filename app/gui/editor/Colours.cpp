/*
 * Converts between the options' colour numbers and Qt's colours, hands an element's colours to the
 * lexers, and runs a combo box for choosing a colour. A number holds either red, green and blue,
 * with red in the lowest byte, or the index of a system colour, which QColour looks up in the
 * application's palette at the time of the call. The box keeps the number as the data of each
 * colour entry, so a system colour stays one when chosen. The user's choices and SetColour both
 * compare with LastIndex, their shared record of the current entry, before they emit
 * ColourChanged.
 */
#include "Colours.h"

#include "CellMLLexer.h"
#include "QtStrings.h"

#include <QApplication>
#include <QColorDialog>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <iterator>

namespace {

// Where the platform's palette entry of each system colour (by its number) is found here.
struct TPaletteEntry {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

constexpr QPalette::ColorGroup Active = QPalette::Active;

// The position in the table is the system colour's number, so a row added or removed in the middle
// shifts the numbers after it.
const TPaletteEntry SystemPalette[] = {
    {Active, QPalette::Button},           // 0 scroll bar
    {Active, QPalette::Button},           // 1 desktop
    {Active, QPalette::Highlight},        // 2 active caption
    {Active, QPalette::Window},           // 3 inactive caption
    {Active, QPalette::Base},             // 4 menu
    {Active, QPalette::Base},             // 5 window
    {Active, QPalette::Shadow},           // 6 window frame
    {Active, QPalette::Text},             // 7 menu text
    {Active, QPalette::Text},             // 8 window text
    {Active, QPalette::HighlightedText},  // 9 caption text
    {Active, QPalette::Button},           // 10 active border
    {Active, QPalette::Button},           // 11 inactive border
    {Active, QPalette::Dark},             // 12 application workspace
    {Active, QPalette::Highlight},        // 13 highlight
    {Active, QPalette::HighlightedText},  // 14 highlight text
    {Active, QPalette::Button},           // 15 button face
    {Active, QPalette::Dark},             // 16 button shadow
    {QPalette::Disabled, QPalette::Text}, // 17 grey text
    {Active, QPalette::ButtonText},       // 18 button text
    {Active, QPalette::Window},           // 19 inactive caption text
    {Active, QPalette::Light},            // 20 button highlight
    {Active, QPalette::Shadow},           // 21 3-D dark shadow
    {Active, QPalette::Midlight},         // 22 3-D light
    {Active, QPalette::ToolTipText},      // 23 info text
    {Active, QPalette::ToolTipBase},      // 24 info background
    {Active, QPalette::Window},           // 25 none
    {Active, QPalette::Link},             // 26 hot light
    {Active, QPalette::Window},           // 27 active caption gradient
    {Active, QPalette::Window},           // 28 inactive caption gradient
    {Active, QPalette::Highlight},        // 29 menu highlight
    {Active, QPalette::Base},             // 30 menu bar
};

struct TNamedColour {
    TColour Colour;
    const char* Name;
};

// The low byte is red: 0x000080 is red 128, hence Maroon, and 0xFF0000 is Blue.
const TNamedColour StandardColours[] = {
    {0x000000, "Black"},  {0x000080, "Maroon"},  {0x008000, "Green"}, {0x008080, "Olive"},
    {0x800000, "Navy"},   {0x800080, "Purple"},  {0x808000, "Teal"},  {0x808080, "Grey"},
    {0xC0C0C0, "Silver"}, {0x0000FF, "Red"},     {0x00FF00, "Lime"},  {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},   {0xFF00FF, "Fuchsia"}, {0xFFFF00, "Aqua"},  {0xFFFFFF, "White"},
};

// The number joined to SystemFlag is a row of SystemPalette: 18 is its button text.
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

// With a one-pixel pen drawRect covers one pixel more than the size it is given, so 15 by 11
// outlines the 16 by 12 pixmap exactly at its edges.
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
        // A number past the table's is the window's colour.
        const uint32_t Index = Colour & 0xFF;
        const TPaletteEntry Entry = Index < std::size(SystemPalette)
                                        ? SystemPalette[Index]
                                        : TPaletteEntry{Active, QPalette::Window};
        return QApplication::palette().color(Entry.Group, Entry.Role);
    }
    return QColor(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
}

// The inverse of QColour for plain colours only: alpha is dropped, and a colour that came from the
// palette returns as fixed RGB. QColor(255, 128, 0) gives 0x0080FF.
TColour ColourOf(const QColor& Colour) {
    return static_cast<TColour>(Colour.red()) | static_cast<TColour>(Colour.green()) << 8 |
           static_cast<TColour>(Colour.blue()) << 16;
}

// Either lexer may be null. System colours are resolved here, so after a palette change the lexers
// keep the old colours until this is called again.
void UpdateEditorAndHighlighters(TCellMLLexer* ProjectHighlighter, TCellMLLexer* CellMLHighlighter,
                                 const TEditorColElemOptions& Element) {
    int Style = -1;
    if (Element.Name == ColElems::Default)
        Style = TCellMLLexer::IdentifierStyle;
    else if (Element.Name == ColElems::ReservedWord)
        Style = TCellMLLexer::ReservedWordStyle;
    else if (Element.Name == ColElems::ExtraInfo)
        Style = TCellMLLexer::ExtraInfoStyle;
    // Elements with other names have no lexer style, so nothing is done for them.
    if (Style < 0)
        return;
    for (TCellMLLexer* Highlighter : {ProjectHighlighter, CellMLHighlighter})
        if (Highlighter)
            Highlighter->SetStyleColours(Style, QColour(Element.Foreground),
                                         QColour(Element.Background), Element.FontStyle);
}

// A new box holds the standard colours at 0 to 15, a separator at 16, the system colours at 17 to
// 25, a separator at 26 and "Custom..." at 27. "Custom..." must stay last, as the handler and
// SetColour find it by count() - 1.
TColourBox::TColourBox(QWidget* Parent) : QComboBox(Parent) {
    for (const TNamedColour& Colour : StandardColours)
        AddColour(Colour.Colour, QString::fromLatin1(Colour.Name));
    insertSeparator(count());
    for (const TNamedColour& Colour : SystemColours)
        AddColour(Colour.Colour, QString::fromLatin1(Colour.Name));
    insertSeparator(count());
    addItem(QStringLiteral("Custom..."));
    // activated comes from the user's choices but not from setCurrentIndex, so SetColour has to
    // emit the signal itself.
    connect(this, &QComboBox::activated, this, [this](int Index) {
        if (Index == count() - 1) {
            // The last item asks for any colour.
            const QColor Picked = QColorDialog::getColor(QColour(Colour()), this);
            // A cancelled dialog gives an invalid colour; going back to LastIndex keeps
            // "Custom..." from staying selected.
            if (Picked.isValid())
                SetColour(ColourOf(Picked));
            else
                setCurrentIndex(LastIndex);
        }
        // After a pick SetColour has already updated LastIndex, and after a cancel the index is
        // back on it, so the signal is not sent a second time from here.
        if (currentIndex() != LastIndex) {
            LastIndex = currentIndex();
            emit ColourChanged(Colour());
        }
    });
}

int TColourBox::AddColour(TColour Colour, const QString& Name) {
    // Stored as uint, the type SetColour looks for with findData.
    addItem(Swatch(QColour(Colour)), Name, QVariant::fromValue(static_cast<uint>(Colour)));
    return count() - 1;
}

// Separators and "Custom..." carry no data and read as 0, which is black.
TColour TColourBox::Colour() const {
    const QVariant Data = currentData();
    return Data.isValid() ? static_cast<TColour>(Data.toUInt()) : 0;
}

// Entries are matched by number, not by look: a plain RGB equal to the present window colour does
// not select "Window". A number not in the list goes into the custom entry, named red first:
// 0x123456 becomes "#563412".
void TColourBox::SetColour(TColour Colour) {
    int Index = findData(QVariant::fromValue(static_cast<uint>(Colour)));
    if (Index < 0) {
        // One custom entry, just before "Custom...".
        const QString Name = QStringLiteral("#%1").arg(QColour(Colour).name().mid(1).toUpper());
        if (CustomIndex < 0) {
            // The new entry takes the place of "Custom...", which moves down by one, from 27 to
            // 28. Later custom colours reuse this entry, so they add one item at most.
            CustomIndex = count() - 1;
            insertItem(CustomIndex, Swatch(QColour(Colour)), Name,
                       QVariant::fromValue(static_cast<uint>(Colour)));
        } else {
            setItemIcon(CustomIndex, Swatch(QColour(Colour)));
            setItemText(CustomIndex, Name);
            setItemData(CustomIndex, QVariant::fromValue(static_cast<uint>(Colour)));
        }
        Index = CustomIndex;
    }
    setCurrentIndex(Index);
    if (Index != LastIndex) {
        // Updated before the signal, so a slot that calls SetColour with the same colour finds the
        // index unchanged and does not set off another signal.
        LastIndex = Index;
        emit ColourChanged(Colour);
    }
}
