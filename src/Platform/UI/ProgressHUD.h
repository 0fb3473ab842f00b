#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace sv {

class ActivityIndicatorView;

// A box over a view that says work is under way: a spinner, a progress ring, a custom view or
// text alone, with an optional label and detail. It covers the whole view and takes its clicks
// while shown; it fades in and out when asked to animate.
class ProgressHUD : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Indeterminate, Determinate, CustomView, Text };

    // Shows a new HUD over `view` and returns it (owned by the view).
    static ProgressHUD* showHUDAddedTo(QWidget* view, bool animated);
    // Hides and removes every HUD over `view`; returns how many there were.
    static int hideAllHUDsForView(QWidget* view, bool animated);
    [[nodiscard]] static QList<ProgressHUD*> allHUDsForView(QWidget* view);

    explicit ProgressHUD(QWidget* view);

    [[nodiscard]] Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // The content in CustomView mode, at the size it was made with; the HUD owns it.
    [[nodiscard]] QWidget* customView() const { return m_customView; }
    void setCustomView(QWidget* view);
    [[nodiscard]] bool isSquare() const { return m_square; }
    void setSquare(bool square);
    // Space between the box's edge and its content.
    [[nodiscard]] double margin() const { return m_margin; }
    void setMargin(double margin);
    void setLabelText(const QString& text);
    [[nodiscard]] QString labelText() const;
    void setDetailsLabelText(const QString& text);
    [[nodiscard]] double progress() const { return m_progress; }
    void setProgress(double progress);
    void setDimsBackground(bool dims);

    void show(bool animated);
    // Hides, then removes itself.
    void hide(bool animated);
    // The box drawn at the centre, in the HUD's coordinates.
    [[nodiscard]] QRectF boxRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    [[nodiscard]] QSizeF contentSize() const;
    void layoutContents();

    Mode m_mode = Mode::Indeterminate;
    ActivityIndicatorView* m_spinner = nullptr;
    QPointer<QWidget> m_customView;
    QLabel* m_label = nullptr;
    QLabel* m_details = nullptr;
    bool m_square = false;
    double m_margin = 20;
    double m_progress = 0;
    bool m_dims = false;
    bool m_hiding = false;
};

} // namespace sv
