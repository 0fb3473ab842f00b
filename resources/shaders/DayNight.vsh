#version 100
#undef lowp
#undef mediump
#undef highp
precision highp float;

// Day/night shade: flat translucent colour per vertex.
uniform mat4 u_projectionMatrix;
attribute vec2 a_position;
attribute vec4 a_color;
varying lowp vec4 v_color;

void main()
{
    v_color = a_color;
    gl_Position = u_projectionMatrix * vec4(a_position.x, a_position.y, 0.0, 1.0);
}
