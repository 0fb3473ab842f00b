#version 100
#undef lowp
#undef mediump
#undef highp
precision highp float;

// Airline-logo labels: the logo atlas drawn as it is. The tint is part of the vertex
// layout shared with text labels but is not applied.
uniform mat4 u_projectionMatrix;
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_tintColor;
varying mediump vec2 v_texCoord;

void main()
{
    v_texCoord = a_texCoord;
    gl_Position = u_projectionMatrix * vec4(a_position.x, a_position.y, 0.0, 1.0);
}
