#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// The small translucent label near the bottom of the map: "1,234 of 12,345 visible", an optional
// notice of its owner's (why live data is missing) and an optional message line (the focus-mode
// hint, the chart warning). It sizes itself to its text, wrapping what is too wide for its
// parent, and centres itself across its parent, keeping the height its owner placed it at.
class MapLabelView : public QWidget {
    Q_OBJECT
public:
    explicit MapLabelView(QWidget* parent = nullptr);

    // Visible aircraft and all aircraft passing the filters.
    void setCount(qint64 count, qint64 maxCount);
    void setCountWithMax(qint64 count, qint64 maxCount) { setCount(count, maxCount); }
    [[nodiscard]] bool hideCount() const { return m_hideCount; }
    void setHideCount(bool hide);
    // A null string clears the message line.
    void setMessage(const QString& message);
    // A line between the count and the message, kept apart from the message that the map's
    // layers set and clear; an empty string clears it.
    void setNotice(const QString& notice);
    // Room kept free at each side of the parent, where its own controls sit: a longer text
    // wraps instead of running under them.
    void setSideInset(int inset);
    void updateLayout();

    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] qint64 maxCount() const { return m_maxCount; }
    [[nodiscard]] std::optional<QString> countString() const { return m_countString; }
    [[nodiscard]] std::optional<QString> messageString() const { return m_messageString; }
    // The text on show.
    [[nodiscard]] QString text() const;
    [[nodiscard]] QLabel* messageLabel() const { return m_messageLabel; }

    // "1,234": grouped with commas whatever the locale.
    [[nodiscard]] static QString formattedCount(qint64 value);

signals:
    // After each layout pass that changed the text or the frame.
    void laidOut();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_messageLabel;
    std::optional<QString> m_countString;
    std::optional<QString> m_messageString;
    QString m_notice;
    qint64 m_count = 0;
    qint64 m_maxCount = 0;
    bool m_hideCount = false;
    int m_sideInset;
};
