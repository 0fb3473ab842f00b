#version 100
#undef lowp
#undef mediump
#undef highp
precision highp float;

// Text labels: glyphs tinted white and their background tinted translucent black.
uniform mat4 u_projectionMatrix;
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying mediump vec2 v_texCoord;
varying lowp vec4 v_color;

void main()
{
    v_texCoord = a_texCoord;
    v_color = a_color;
    gl_Position = u_projectionMatrix * vec4(a_position.x, a_position.y, 0.0, 1.0);
}
