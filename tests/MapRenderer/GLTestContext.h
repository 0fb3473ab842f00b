#pragma once

// An OpenGL ES 2.0 context with an offscreen framebuffer for the renderer's engine tests.
// Needs the xcb platform under Xvfb (KIND gl); never a widget.

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <memory>

class GLTestContext {
public:
    explicit GLTestContext(QSize size = QSize(320, 240))
    {
        QSurfaceFormat format;
        format.setRenderableType(QSurfaceFormat::OpenGLES);
        format.setVersion(2, 0);
        format.setAlphaBufferSize(8);
        m_surface.setFormat(format);
        m_surface.create();
        m_context.setFormat(format);
        if (!m_context.create() || !m_context.makeCurrent(&m_surface))
            return;
        m_fbo = std::make_unique<QOpenGLFramebufferObject>(size);
        m_fbo->bind();
        auto* f = functions();
        f->glViewport(0, 0, size.width(), size.height());
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }

    ~GLTestContext()
    {
        if (m_context.makeCurrent(&m_surface))
            m_fbo.reset();
        m_context.doneCurrent();
    }

    [[nodiscard]] bool isValid() const { return m_fbo != nullptr; }
    [[nodiscard]] QOpenGLFunctions* functions() const { return m_context.functions(); }
    [[nodiscard]] QOpenGLContext& context() { return m_context; }
    [[nodiscard]] QSize size() const { return m_fbo->size(); }
    // The framebuffer as drawn, top row first.
    [[nodiscard]] QImage image() const { return m_fbo->toImage(); }

    void clear(float r = 0, float g = 0, float b = 0, float a = 0)
    {
        functions()->glClearColor(r, g, b, a);
        functions()->glClear(GL_COLOR_BUFFER_BIT);
    }

    // The renderer's projection: view points with the origin at the top left.
    [[nodiscard]] std::array<float, 16> projection() const
    {
        const float w = float(size().width());
        const float h = float(size().height());
        return { 2 / w, 0, 0, 0, 0, -2 / h, 0, 0, 0, 0, -2, 0, -1, 1, -1, 1 };
    }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_fbo;
};
