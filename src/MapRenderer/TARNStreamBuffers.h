#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLVertexArrayObject>

#include <cstddef>

// A vertex-array object with its vertex and index buffers, refilled every drawn frame
// (GL_STREAM_DRAW) and drawn as one triangle strip with 32-bit indices.
class TARNStreamBuffers {
public:
    TARNStreamBuffers();

    // Needs the GL context current.
    void create();
    void destroy();
    [[nodiscard]] bool isCreated() const { return m_vertexArray.isCreated(); }

    // Uploads both arrays, leaving the vertex array bound so that the caller can point its
    // attributes; release() afterwards.
    void upload(const void* vertices, size_t vertexBytes, const unsigned* indices, size_t indexCount);
    // The same in two steps, for buffers whose indices change only with their length: the
    // vertices (leaving the vertex array bound), then, while it is bound, the indices.
    void uploadVertices(const void* vertices, size_t vertexBytes);
    void uploadIndices(const unsigned* indices, size_t indexCount);
    // Points an attribute of `size` floats at `offset` bytes into each `stride`-byte vertex;
    // a location below 0 (an attribute the program does not use) is left alone.
    static void setAttribute(int location, int size, size_t stride, size_t offset);
    void release() { m_vertexArray.release(); }

    void draw(size_t indexCount);

private:
    QOpenGLVertexArrayObject m_vertexArray;
    QOpenGLBuffer m_vertexBuffer;
    QOpenGLBuffer m_indexBuffer;
};
