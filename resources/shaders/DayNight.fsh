#version 100
#undef lowp
#undef mediump
#undef highp
precision lowp float;

varying lowp vec4 v_color;

void main()
{
    // Premultiplied output, as every texture of the renderer is.
    gl_FragColor = vec4(v_color.rgb * v_color.a, v_color.a);
}
