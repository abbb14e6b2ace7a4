#pragma once

#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/theme/AnimatedValue.h"
#include "ui/controls/PressStyle.h"

namespace corvatune {

/// A capsule row of segments, one per option, with a highlight behind the selected one that slides
/// (with `Theme.spring`) when the selection moves. A selection that matches no option shows no
/// highlight. Clicking a segment selects it and reports the index. Main thread only.
///
/// Typed use: `SegmentedPill::Binding<Value>` keeps a list of values beside the titles.
class SegmentedPill : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPill(QStringList titles, std::optional<int> selection, std::function<void(int)> onSelect = {},
                           QWidget* parent = nullptr);

    void setSelection(std::optional<int> selection);
    std::optional<int> selection() const { return selection_; }
    void setOnSelect(std::function<void(int)> onSelect) { onSelect_ = std::move(onSelect); }
    const QStringList& titles() const { return titles_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    /// The rectangle of segment `index` (its capsule and hit area), in widget coordinates.
    QRectF segmentRect(int index) const;

    template <typename Value>
    struct Binding {
        std::vector<std::pair<Value, QString>> options;

        QStringList titles() const {
            QStringList list;
            for (const auto& option : options) list << option.second;
            return list;
        }
        std::optional<int> indexOf(const Value& value) const {
            for (std::size_t i = 0; i < options.size(); ++i) {
                if (options[i].first == value) return static_cast<int>(i);
            }
            return std::nullopt;
        }
        std::function<void(int)> writer(std::function<void(const Value&)> set) const {
            return [options = options, set = std::move(set)](int index) { set(options[static_cast<std::size_t>(index)].first); };
        }
    };

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<int> segmentAt(QPointF position) const;
    void layoutSegments();

    QStringList titles_;
    std::optional<int> selection_;
    std::function<void(int)> onSelect_;
    QVector<QRectF> segments_;
    AnimatedValue highlightX_{0.0};
    AnimatedValue highlightWidth_{0.0};
    std::optional<int> pressedSegment_;
    std::optional<int> feedbackSegment_;  // keeps springing back after the release
    PressStyle press_{0.96};
};

}  // namespace corvatune
