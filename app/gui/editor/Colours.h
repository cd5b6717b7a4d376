#pragma once

#include "Options.h"

#include <QColor>
#include <QComboBox>

class TCellMLLexer;

// A stored colour as shown: a system colour through the application's palette.
QColor QColour(TColour Colour);
// The stored form of a colour the user picked (0x00BBGGRR).
TColour ColourOf(const QColor& Colour);

// The editor's highlighters take the colours and style of "Default", "Reserved word" and
// "Extra info"; the other elements are not theirs.
void UpdateEditorAndHighlighters(TCellMLLexer* ProjectHighlighter, TCellMLLexer* CellMLHighlighter,
                                 const TEditorColElemOptions& Element);

// A list of colours: the standard ones, the system ones by name, and a custom one picked with
// the colour dialog.
class TColourBox : public QComboBox {
    Q_OBJECT

  public:
    explicit TColourBox(QWidget* Parent = nullptr);
    TColour Colour() const;
    void SetColour(TColour Colour);

  signals:
    void ColourChanged(TColour Colour);

  private:
    int AddColour(TColour Colour, const QString& Name);
    int CustomIndex = -1;
    int LastIndex = -1;
};
