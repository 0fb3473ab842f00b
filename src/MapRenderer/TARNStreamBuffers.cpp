#include <MapRenderer/TARNStreamBuffers.h>

#include <QOpenGLContext>
#include <QOpenGLFunctions>

TARNStreamBuffers::TARNStreamBuffers()
    : m_vertexBuffer(QOpenGLBuffer::VertexBuffer)
    , m_indexBuffer(QOpenGLBuffer::IndexBuffer)
{
}

void TARNStreamBuffers::create()
{
    m_vertexArray.create();
    m_vertexBuffer.create();
    m_vertexBuffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
    m_indexBuffer.create();
    m_indexBuffer.setUsagePattern(QOpenGLBuffer::StreamDraw);
}

void TARNStreamBuffers::destroy()
{
    m_indexBuffer.destroy();
    m_vertexBuffer.destroy();
    m_vertexArray.destroy();
}

void TARNStreamBuffers::upload(const void* vertices, size_t vertexBytes, const unsigned* indices, size_t indexCount)
{
    uploadVertices(vertices, vertexBytes);
    uploadIndices(indices, indexCount);
}

void TARNStreamBuffers::uploadVertices(const void* vertices, size_t vertexBytes)
{
    m_vertexArray.bind();
    m_vertexBuffer.bind();
    m_vertexBuffer.allocate(vertices, int(vertexBytes));
}

void TARNStreamBuffers::uploadIndices(const unsigned* indices, size_t indexCount)
{
    m_indexBuffer.bind();
    m_indexBuffer.allocate(indices, int(indexCount * sizeof(unsigned)));
}

void TARNStreamBuffers::setAttribute(int location, int size, size_t stride, size_t offset)
{
    if (location < 0)
        return;
    auto* f = QOpenGLContext::currentContext()->functions();
    f->glVertexAttribPointer(
        GLuint(location), size, GL_FLOAT, GL_FALSE, GLsizei(stride), reinterpret_cast<const void*>(offset));
    f->glEnableVertexAttribArray(GLuint(location));
}

void TARNStreamBuffers::draw(size_t indexCount)
{
    if (indexCount == 0 || !isCreated())
        return;
    m_vertexArray.bind();
    QOpenGLContext::currentContext()->functions()->glDrawElements(
        GL_TRIANGLE_STRIP, GLsizei(indexCount), GL_UNSIGNED_INT, nullptr);
    m_vertexArray.release();
}
