#pragma once

#include "OGLGraphPanel.h"
#include "RunResults.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

// Results on graph panels: the same plots in the window and from the command line.

// The colour of the Index-th variable plotted: ten colours that stay apart on white, then
// again.
QColor PlotColour(int Index);

// "membrane_V (mV)": the column's header name and its units; the name alone without units.
QString ColumnCaption(const TResultsColumn& Column);

// A graph of column YColumn against column XColumn, named Key (graphs are kept in name order,
// so keys decide the order of the legend), captioned Caption, drawn as a line of that colour
// and style, with the results' rows from 0 to the last; null when the panel has a graph of
// that name already. Against a column other than the first, or a first that does not increase,
// the points are kept in the order of the rows (a phase plot is a path).
TOGLGPGraph* AddResultsGraph(TOGLGraphPanel& Panel, const QString& Key, const QString& Caption,
                             const TRunResults& Results, int XColumn, int YColumn,
                             const QColor& Colour, Qt::PenStyle Style = Qt::SolidLine);
// Adds the rows from FromRow on to the graph (the rows of a run that goes on). A row whose x or
// y is not finite is left out, as it is by AddResultsGraph; so is everything when a column does
// not exist.
void AddResultsPoints(TOGLGPGraph& Graph, const TRunResults& Results, int XColumn, int YColumn,
                      size_t FromRow);

// The x axis across the whole of the column's finite values (the axis's extent and its
// visible part, a little around a single value), with the automatic grid; nothing when the
// column has none. The y axis is the caller's: with SetAutoYRange(true) and an automatic grid
// it follows the graphs.
void FitXAxis(TOGLGraphPanel& Panel, const TRunResults& Results, int XColumn);
// The smallest and largest finite values of a column; false when it has none.
bool ColumnRange(const TRunResults& Results, int Column, double& Min, double& Max);
// The x axis from Start to End, as FitXAxis sets it (a run's whole duration, before the points
// come).
void SetXAxisExtent(TOGLGraphPanel& Panel, double Start, double End);

// The panels stacked from top to bottom in one picture of Size pixels, each as tall as the
// others (to a pixel), drawn by the raster painting (no display needed): a PNG when the name
// ends in ".png", an SVG when it ends in ".svg" (either case). Written whole or not at all;
// false with Error set when it cannot be.
// The panels stacked as SavePanelsPicture draws them, as an image; null when Size cannot hold
// them or is too large.
QImage PanelsImage(const std::vector<TOGLGraphPanel*>& Panels, QSize Size);
bool SavePanelsPicture(const std::vector<TOGLGraphPanel*>& Panels, const QString& FileName,
                       QSize Size, QString* Error = nullptr);
