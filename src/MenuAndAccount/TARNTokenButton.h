#pragma once

#include <Platform/UI/Button.h>
#include <Platform/UI/TextField.h>

#include <QPointer>
#include <QVariant>
#include <QVariantMap>

// One suggestion of the suggestion bar: a rounded token with a title, standing for a value.
// It takes the keyboard focus, and shows its title in red while it has it.
class TARNTokenButton : public sv::Button {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    static constexpr int kPadding = 20;

    // "title", "image" and "representedObject", each when present.
    explicit TARNTokenButton(const QVariantMap& info, QWidget* parent = nullptr);

    // The width of the info's title in the body font, and the padding.
    [[nodiscard]] static int widthWithInfo(const QVariantMap& info);
    [[nodiscard]] static QFont titleFontForTokens();

    [[nodiscard]] QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    [[nodiscard]] sv::TextField* parentField() const { return m_parentField; }
    void setParentField(sv::TextField* field) { m_parentField = field; }
    [[nodiscard]] bool isToggled() const { return m_toggled; }
    void setToggled(bool toggled);

protected:
    void drawBackground(QPainter& painter) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QVariant m_representedObject;
    QPointer<sv::TextField> m_parentField;
    bool m_toggled = false;
};
