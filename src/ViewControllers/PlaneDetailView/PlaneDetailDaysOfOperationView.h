#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

// The weekdays on which a flight operates, Monday first: a pale rounded bar with the day
// names, the operating days filled with a turquoise-to-blue gradient and named in white,
// neighbouring operating days joined into one capsule. Given the days as a string of digits
// (1 Monday … 7 Sunday; anything else is ignored).
class PlaneDetailDaysOfOperationView : public QWidget {
    Q_OBJECT
public:
    // Which corners of one operating day are rounded.
    enum class Corners { None, Left, Right, All };

    explicit PlaneDetailDaysOfOperationView(QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& daysOfOperation() const { return m_daysOfOperation; }
    // Parses the days and redraws.
    void setDaysOfOperation(const std::optional<QString>& days);
    [[nodiscard]] const std::vector<bool>& activeDays() const { return m_activeDays; }
    void setActiveDays(std::vector<bool> days) { m_activeDays = std::move(days); }
    [[nodiscard]] const QStringList& days() const { return m_days; }
    void setDays(QStringList days) { m_days = std::move(days); }

    // The seven localised, upper-cased day names.
    [[nodiscard]] static QStringList defaultDays();
    [[nodiscard]] static std::vector<bool> parse(const std::optional<QString>& days, int dayCount);
    // The rounding of each day; None for a day that does not operate.
    [[nodiscard]] static std::vector<Corners> cornersOf(const std::vector<bool>& active);
    static void paintStrip(
        QPainter& painter, const QSizeF& size, const QStringList& days, const std::vector<bool>& active);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<bool> m_activeDays;
    std::optional<QString> m_daysOfOperation;
    QStringList m_days;
};
