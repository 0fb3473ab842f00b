#pragma once

#include <QTimer>
#include <QWidget>

namespace sv {

// A spinning wheel of spokes that says work is under way. It turns only while animating and
// on screen; hidden while stopped unless told otherwise.
class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    enum class Style { Gray, White, WhiteLarge };

    explicit ActivityIndicatorView(Style style = Style::Gray, QWidget* parent = nullptr);
    explicit ActivityIndicatorView(QWidget* parent)
        : ActivityIndicatorView(Style::Gray, parent)
    {
    }

    [[nodiscard]] Style style() const { return m_style; }
    void setStyle(Style style);
    [[nodiscard]] QColor color() const;
    void setColor(const QColor& colour);
    [[nodiscard]] bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return m_animating; }
    // Whether the wheel is turning now (animating and on screen).
    [[nodiscard]] bool isTurning() const { return m_timer.isActive(); }
    [[nodiscard]] int phase() const { return m_phase; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();

    Style m_style;
    QColor m_colour;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    int m_phase = 0;
    QTimer m_timer;
};

} // namespace sv
