#version 100
#undef lowp
#undef mediump
#undef highp
precision lowp float;

uniform sampler2D u_texture;
varying mediump vec2 v_texCoord;
varying lowp vec4 v_color;

void main()
{
    // The texel is premultiplied; the vertex colour is not.
    gl_FragColor = texture2D(u_texture, v_texCoord) * vec4(v_color.rgb * v_color.a, v_color.a);
}
