#pragma once

#include <QLabel>

namespace sv {

// A one-line label that ends text too long for it in an ellipsis, as the platform's labels
// truncate their tail, rather than cutting the last letters off at its edge. Wrapped, rich or
// selectable text, and pictures, are drawn as QLabel draws them.
class TruncatingLabel : public QLabel {
    Q_OBJECT
public:
    explicit TruncatingLabel(QWidget* parent = nullptr);

    // The text as the label shows it at its present width.
    [[nodiscard]] QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool truncates() const;
    [[nodiscard]] bool showsPlainText() const;
};

} // namespace sv
