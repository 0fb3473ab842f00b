#version 100
#undef lowp
#undef mediump
#undef highp
precision highp float;

// Flight path: coloured segments; dashed segments carry projective texture coordinates so
// that the dash runs without a seam across trapezoid quads.
uniform mat4 u_projectionMatrix;
attribute vec2 a_position;
attribute vec3 a_texCoord;
attribute vec4 a_color;
attribute float a_type;
varying mediump vec3 v_texCoord;
varying lowp vec4 v_color;
varying lowp float v_type;

void main()
{
    v_texCoord = a_texCoord;
    v_color = a_color;
    v_type = a_type;
    gl_Position = u_projectionMatrix * vec4(a_position.x, a_position.y, 0.0, 1.0);
}
