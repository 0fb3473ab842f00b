#pragma once

#include <QAbstractButton>
#include <QWidget>

// A round, dark button of the camera view with a white glyph drawn in it.
class TARNARButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Close, Pause, Resume, Share };

    explicit TARNARButton(Glyph glyph, QWidget* parent = nullptr);
    void setGlyph(Glyph glyph);
    [[nodiscard]] Glyph glyph() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
};

// The range text: white on a black pill 30 points high, 15 points either side of the text,
// kept centred where it was when its text changes.
class ARLabel : public QWidget {
    Q_OBJECT
public:
    explicit ARLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    // Sizes the pill to the text around its present centre.
    void updateContent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
