#pragma once

#include <QColor>
#include <QWidget>

// A horizontal capsule-shaped progress bar: a grey track, filled from the left in green for
// the fraction shown, to the nearest whole pixel. A new fraction repaints it only when it moves
// the filled part's end by a pixel.
class ProgressView : public QWidget {
    Q_OBJECT
public:
    explicit ProgressView(QWidget* parent = nullptr);

    [[nodiscard]] QColor barBackgroundColor() const { return m_background; }
    void setBarBackgroundColor(const QColor& colour);
    [[nodiscard]] QColor barForegroundColor() const { return m_foreground; }
    void setBarForegroundColor(const QColor& colour);
    [[nodiscard]] double progressValue() const { return m_progress; }
    // Kept within 0 to 1.
    void setProgressValue(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The length of the filled part drawn at `progress`.
    [[nodiscard]] double filledWidth(double progress) const;

    QColor m_background = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    QColor m_foreground = QColor::fromRgbF(0, 1, 0);
    double m_progress = 0;
};

// A view whose corners are rounded by half its height: a capsule, a circle when square.
class CircularView : public QWidget {
    Q_OBJECT
public:
    explicit CircularView(QWidget* parent = nullptr);

    [[nodiscard]] QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& colour);
    [[nodiscard]] double cornerRadius() const { return height() / 2.0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
};

class UIImageViewAligned;

// A white disc with a picture inset by a margin.
class CircularImageView : public QWidget {
    Q_OBJECT
public:
    explicit CircularImageView(QWidget* parent = nullptr);

    [[nodiscard]] UIImageViewAligned* imageView() const { return m_imageView; }
    [[nodiscard]] double margin() const { return m_margin; }
    void setMargin(double margin);
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    UIImageViewAligned* m_imageView;
    double m_margin = 2.0;
};

class QLabel;

// A light-grey disc with a centred white code (an airport's, an airline's) that shrinks to fit.
class CircularCodeView : public QWidget {
    Q_OBJECT
public:
    explicit CircularCodeView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* textLabel() const { return m_textLabel; }
    void setText(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitText();
    QLabel* m_textLabel;
};
