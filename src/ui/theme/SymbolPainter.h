#pragma once

#include <QColor>
#include <QPointF>
#include <QStringView>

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

}  // namespace corvatune
