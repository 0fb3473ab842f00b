#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>

#include <optional>

namespace sv {

// The look of the bars and tables, set once at launch; settings for bars inside a given
// container class (by class name) win over the general ones.
class Appearance {
public:
    struct Bar {
        std::optional<QImage> backgroundImage; // set, possibly null: a null image clears the bar's picture
        std::optional<QImage> shadowImage;
        std::optional<QColor> barTintColor;
        std::optional<QColor> tintColor;
    };

    static Appearance& shared();

    QColor tintColor = QColor(0, 122, 255);
    QColor switchTintColor;
    QColor switchOnTintColor;
    QColor tableBackgroundColor = QColor(249, 249, 249);
    QColor tableHeaderFooterTintColor;
    QColor tableSeparatorColor = QColor(200, 199, 204);
    std::optional<QImage> tabBarBackgroundImage;

    // "" is the general setting; otherwise the class name of the container.
    Bar& navigationBar(const QString& containerClassName = {});
    Bar& toolbar(const QString& containerClassName = {});
    // The effective setting for a bar inside `containerClassName`.
    [[nodiscard]] Bar resolvedNavigationBar(const QString& containerClassName) const;
    [[nodiscard]] Bar resolvedToolbar(const QString& containerClassName) const;

    void reset();

private:
    static Bar resolve(const QHash<QString, Bar>& table, const QString& containerClassName);
    QHash<QString, Bar> m_navigationBars;
    QHash<QString, Bar> m_toolbars;
};

} // namespace sv
