#pragma once

#include <QToolButton>

namespace sv {

// The button a bar shows for an item: its title or picture in the bar's tint and nothing else,
// as on the phone. No panel rises under the pointer or sinks under a press (which read as a
// frame left on a clicked button); a press dims it instead, and the keyboard's focus frame
// shows only as FocusFrame has it.
class BarButton : public QToolButton {
    Q_OBJECT
public:
    explicit BarButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace sv
