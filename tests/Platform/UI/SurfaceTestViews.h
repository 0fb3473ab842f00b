#pragma once

// Views for tests of what reaches the display through a surface of its own, in a window whose
// GL picture makes Qt compose the whole window for any widget repaint, as the map does.

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>

namespace surfacetest {

// A GL picture under everything, as the map is.
class GlBackground : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    using QOpenGLWidget::QOpenGLWidget;

protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

// A window with the GL picture under everything, and the number of times Qt has composed it.
class GlWindow : public QWidget {
public:
    GlWindow()
        : m_gl(new GlBackground(this))
    {
        resize(480, 320);
        m_gl->setGeometry(rect());
        QObject::connect(m_gl, &QOpenGLWidget::aboutToCompose, this, [this] { ++compositions; });
    }

    int compositions = 0;

private:
    GlBackground* m_gl;
};

// Fills itself with one colour: opaque, as a cell paints its background (or as a bar hides what
// lies under it, though Qt cannot tell that it is opaque); translucent, as a popover's veil lies
// over the window.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QWidget* parent, QColor colour = QColor(102, 172, 236))
        : QWidget(parent)
        , m_colour(colour)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

} // namespace surfacetest
