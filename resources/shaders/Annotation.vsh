#version 100
#undef lowp
#undef mediump
#undef highp
precision highp float;

// Markers: atlas quads in view points, placed by the view's orthographic projection.
uniform mat4 u_projectionMatrix;
attribute vec2 a_position;
attribute vec2 a_texCoord;
varying mediump vec2 v_texCoord;

void main()
{
    v_texCoord = a_texCoord;
    gl_Position = u_projectionMatrix * vec4(a_position.x, a_position.y, 0.0, 1.0);
}
