#pragma once

#include <Platform/UI/TruncatingLabel.h>

#include <optional>

// A one-line label given a full text and a short one: after layout it shows the short text
// when the full one does not fit its width. Until a new pair is set it keeps the short text,
// even if it grows wide enough again. A text too long even so ends in an ellipsis.
class TARNLabel : public sv::TruncatingLabel {
    Q_OBJECT
public:
    explicit TARNLabel(QWidget* parent = nullptr);

    [[nodiscard]] std::optional<QString> fullText() const { return m_fullText; }
    void setFullText(std::optional<QString> text) { m_fullText = std::move(text); }
    [[nodiscard]] std::optional<QString> truncatedText() const { return m_truncatedText; }
    void setTruncatedText(std::optional<QString> text) { m_truncatedText = std::move(text); }
    // Shows `text`, keeps both, and asks for a layout.
    void setTextTruncatedText(const std::optional<QString>& text, const std::optional<QString>& truncatedText);

    // 1 is one line; 0 is as many as needed.
    [[nodiscard]] int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    [[nodiscard]] bool ignoreNextLayout() const { return m_ignoreNextLayout; }

    void setNeedsLayout();
    void layoutIfNeeded();
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateDisplayedText();

    std::optional<QString> m_fullText;
    std::optional<QString> m_truncatedText;
    int m_numberOfLines = 1;
    bool m_ignoreNextLayout = false;
    bool m_needsLayout = false;
};
