#pragma once

// What the graph panel's parts look like: whether each is drawn, its colour and opacity, its
// size and line style, how its labels show. Every setter that changes a value has the panel
// repaint everything.

#include "GraphMaths.h"

#include <QColor>
#include <QString>

// Whoever draws the specs: the panel.
class TOGLGPOwner {
  public:
    virtual ~TOGLGPOwner() = default;
    virtual void ForceOGLRepaint() = 0;
};

class TOGLGPBase {
  public:
    explicit TOGLGPBase(TOGLGPOwner* Owner) : Owner(Owner) {}
    TOGLGPBase(const TOGLGPBase&) = delete;
    TOGLGPBase& operator=(const TOGLGPBase&) = delete;
    virtual ~TOGLGPBase() = default;

  protected:
    void Changed() {
        if (Owner)
            Owner->ForceOGLRepaint();
    }
    TOGLGPOwner* Owner;
};

class TOGLGPSpecs : public TOGLGPBase {
  public:
    explicit TOGLGPSpecs(TOGLGPOwner* Owner, bool Enabled = true) : TOGLGPBase(Owner), EnabledValue(Enabled) {}
    bool Enabled() const { return EnabledValue; }
    void SetEnabled(bool Value);

  private:
    bool EnabledValue;
};

class TOGLGPSpecsColor : public TOGLGPSpecs {
  public:
    explicit TOGLGPSpecsColor(TOGLGPOwner* Owner, bool Enabled = true, QColor Color = Qt::black, double Alpha = 1)
        : TOGLGPSpecs(Owner, Enabled), ColorValue(Color), AlphaValue(Alpha) {}
    const QColor& Color() const { return ColorValue; }
    void SetColor(const QColor& Value);
    double Alpha() const { return AlphaValue; }
    // Values outside 0 to 1 are ignored.
    void SetAlpha(double Value);

  private:
    QColor ColorValue;
    double AlphaValue;
};

class TOGLGPSpecsSize : public TOGLGPSpecsColor {
  public:
    explicit TOGLGPSpecsSize(TOGLGPOwner* Owner, bool Enabled = true, QColor Color = Qt::black, int Size = 1)
        : TOGLGPSpecsColor(Owner, Enabled, Color), SizeValue(Size) {}
    int Size() const { return SizeValue; }
    // 0 is ignored, and so is what does not fit a byte.
    void SetSize(int Value);

  private:
    int SizeValue;
};

class TOGLGPSpecsLine : public TOGLGPSpecsSize {
  public:
    explicit TOGLGPSpecsLine(TOGLGPOwner* Owner, QColor Color = Qt::black, int Size = 1,
                             Qt::PenStyle Style = Qt::SolidLine)
        : TOGLGPSpecsSize(Owner, true, Color, Size), StyleValue(Style) {}
    Qt::PenStyle Style() const { return StyleValue; }
    void SetStyle(Qt::PenStyle Value);

  private:
    Qt::PenStyle StyleValue;
};

class TOGLGPSpecsCoords : public TOGLGPSpecs {
  public:
    explicit TOGLGPSpecsCoords(TOGLGPOwner* Owner) : TOGLGPSpecs(Owner) {}
    // True: labels in the panel's colour on a box of the line's colour; false: in the line's
    // colour on nothing.
    bool Inverted() const { return InvertedValue; }
    void SetInverted(bool Value);

  private:
    bool InvertedValue = true;
};

// One named graph: its points and how they are drawn (a line by default; points and the area
// down to y = 0 when enabled).
class TOGLGPGraph : public TOGLGPBase {
  public:
    TOGLGPGraph(TOGLGPOwner* Owner, QString Name);

    const QString& Name() const { return NameValue; }
    TOGLGPPointList ListOfPts;
    TOGLGPSpecsColor FillingSpecs;
    TOGLGPSpecsSize PointSpecs;
    TOGLGPSpecsLine LineSpecs;
    // The index of the last point painted, -1 before any.
    int LastPainted = -1;

    // Something to draw, drawn some way.
    bool Valid() const {
        return (FillingSpecs.Enabled() || PointSpecs.Enabled() || LineSpecs.Enabled()) && !ListOfPts.Empty();
    }

  private:
    QString NameValue;
};
