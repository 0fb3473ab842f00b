#pragma once

#include <Platform/UI/Control.h>

#include <QFont>
#include <QImage>
#include <QMargins>

#include <map>

namespace sv {

// A button with a title, an image and a background image per state (normal, highlighted,
// disabled, selected and their combinations; a state without its own falls back to normal).
// A system button draws its title and template images in the tint and dims while pressed.
class Button : public Control {
    Q_OBJECT
public:
    enum class Type { Custom, System };
    // How much of a pressed system button still shows.
    static constexpr double kPressedOpacity = 0.2;

    explicit Button(Type type = Type::System, QWidget* parent = nullptr);
    explicit Button(QWidget* parent)
        : Button(Type::System, parent)
    {
    }

    [[nodiscard]] Type buttonType() const { return m_type; }

    void setTitleForState(const QString& title, ControlStates state = ControlState::Normal);
    [[nodiscard]] QString titleForState(ControlStates state) const;
    void setTitleColorForState(const QColor& colour, ControlStates state = ControlState::Normal);
    [[nodiscard]] QColor titleColorForState(ControlStates state) const;
    // A null image removes the state's own image.
    void setImageForState(const QImage& image, ControlStates state = ControlState::Normal);
    [[nodiscard]] QImage imageForState(ControlStates state) const;
    void setBackgroundImageForState(const QImage& image, ControlStates state = ControlState::Normal);
    [[nodiscard]] QImage backgroundImageForState(ControlStates state) const;

    // What the button shows in its present state.
    [[nodiscard]] QString currentTitle() const { return titleForState(state()); }
    [[nodiscard]] QImage currentImage() const { return imageForState(state()); }
    [[nodiscard]] QColor currentTitleColor() const { return titleColorForState(state()); }

    [[nodiscard]] QFont titleFont() const { return font(); }
    void setTitleFont(const QFont& font);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);
    [[nodiscard]] double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    [[nodiscard]] QMarginsF contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const QMarginsF& insets);
    // Shrinks the title's font (down to half) until it fits the width.
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    // Custom buttons darken their image while pressed unless told not to.
    void setAdjustsImageWhenHighlighted(bool adjusts);
    // Where the image and the title are drawn, after the insets (image before title, centred).
    [[nodiscard]] QRectF imageRect() const;
    [[nodiscard]] QRectF titleRect() const;

    [[nodiscard]] QSize sizeHint() const override;
    void sizeToFit() { resize(sizeHint()); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Drawn before the image and the title: the background colour and image.
    virtual void drawBackground(QPainter& painter);
    // Drawn last, while the keyboard moves the focus (see FocusFrame); buttons that draw
    // themselves call it too.
    void drawFocusFrame(QPainter& painter) const;
    [[nodiscard]] QFont fittedFont() const;

private:
    template <typename T> [[nodiscard]] static T lookup(const std::map<unsigned, T>& table, ControlStates state);
    void changed();

    Type m_type;
    std::map<unsigned, QString> m_titles;
    std::map<unsigned, QColor> m_titleColours;
    std::map<unsigned, QImage> m_images;
    std::map<unsigned, QImage> m_backgrounds;
    QColor m_backgroundColor;
    double m_cornerRadius = 0;
    QMarginsF m_contentInsets;
    bool m_adjustsFont = false;
    bool m_adjustsImage = true;
};

} // namespace sv
