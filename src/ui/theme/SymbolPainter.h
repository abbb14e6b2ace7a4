#pragma once

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QStringView>
#include <span>

class QPainter;

namespace corvatune {

enum class SymbolWeight { regular, medium, semibold, bold };

/// The program's own vector icons, drawn with painter paths and looked up by the symbol names the
/// views use ("play.fill", "pause.fill", "pin.fill", "pin.slash", "xmark", "minus", "plus",
/// "checkmark", "chevron.down", "chevron.up.chevron.down", "arrow.up.left.and.arrow.down.right",
/// "rectangle.compress.vertical", "pip.enter", "gearshape", "speaker.slash.fill",
/// "speaker.wave.1.fill", "speaker.wave.2.fill", "moon.zzz.fill", "waveform").
///
/// A symbol of point size s fills an s × s square centred on `centre`; the weight sets the
/// thickness of its strokes. Unknown names draw nothing and return false, so a typo shows as a
/// missing icon rather than a crash. The painter's state is restored afterwards.
/// Threads: any thread that owns the painter.
bool paintSymbol(QPainter& painter, QStringView name, QPointF centre, double pointSize, const QColor& color,
                 SymbolWeight weight = SymbolWeight::regular);

bool isKnownSymbol(QStringView name);

/// The thickness of a symbol's strokes at `weight`, as a share of its point size.
double symbolStrokeWidth(SymbolWeight weight);
/// The "waveform" symbol's strokes, lines with round caps in unit coordinates (a symbol of point
/// size s scales them by s about its centre), for renderers that draw it as capsules.
std::span<const QLineF> waveformStrokes();

}  // namespace corvatune
